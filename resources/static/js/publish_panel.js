// The publish card of the project dashboard: host settings (the password is never sent
// back to the page), the SFTP public key, Publish with live progress and a cancel, the
// check of the server and the removal of deleted files, live-edit tokens and the build
// commands.

import { getJson, postJson, projectPath } from './api.js';
import { el, toast, withBusy } from './ui.js';

const panel = document.getElementById('publish-panel');
const id = panel?.dataset.project || '';
const $ = (name) => panel.querySelector(`[data-pub="${name}"]`);
const api = (suffix) => projectPath(id, suffix);
let passwordSaved = false;
let destination = '';  // the place the site goes, as the saved settings name it

function setStatus(node, text, kind = '') {
  node.textContent = text;
  node.classList.toggle('is-error', kind === 'error');
  node.classList.toggle('is-ok', kind === 'ok');
}

async function copyText(text, what) {
  try {
    await navigator.clipboard.writeText(text);
    toast(`${what} copied.`, 'ok');
  } catch {
    toast(`Could not copy the ${what.toLowerCase()}: select it and copy by hand.`, 'error');
  }
}

// --- settings -------------------------------------------------------------

function form() { return $('settings-form'); }

function showProtocol(protocol) {
  const sftp = protocol === 'sftp';
  $('password-field').hidden = sftp;
  $('key-box').hidden = !sftp;
  form().port.placeholder = sftp ? '22' : '21';
  if (sftp) loadPublicKey();
}

function showPasswordState() {
  $('password-saved').hidden = !passwordSaved;
  form().password.placeholder = passwordSaved ? 'Saved: leave empty to keep it' : 'Your FTP password';
}

// Removing files is a choice made for one server: it is remembered per destination, and
// a destination never chosen starts with it off.
const deleteKey = () => `orvex.publish.delete_removed.${id}.${destination}`;

function loadDeleteChoice() {
  let remembered = null;
  try { remembered = destination ? localStorage.getItem(deleteKey()) : null; } catch { /* storage refused */ }
  $('delete-removed').checked = remembered === 'true';
}

function rememberDeleteChoice() {
  if (!destination) return;
  try { localStorage.setItem(deleteKey(), String($('delete-removed').checked)); } catch { /* storage refused */ }
}

function showDestination(settings) {
  const badge = $('destination');
  destination = settings.has_credentials
    ? `${settings.protocol}://${settings.username}@${settings.host}:${settings.port}${settings.remote_path}` : '';
  loadDeleteChoice();
  if (!settings.has_credentials) {
    badge.textContent = 'Not set up';
    badge.className = 'badge badge-muted';
    $('settings-box').open = true;
    return;
  }
  badge.textContent = `${settings.protocol.toUpperCase()} · ${settings.host}`;
  badge.className = 'badge badge-info';
}

async function loadSettings() {
  try {
    const [settings, password] = await Promise.all([
      getJson(api('ftp-credentials/prod')),
      getJson(api('ftp-password-status/prod')),
    ]);
    const f = form();
    f.protocol.value = settings.protocol === 'sftp' ? 'sftp' : 'ftp';
    f.host.value = settings.host ?? '';
    f.port.value = settings.has_credentials ? (settings.port ?? '') : '';
    f.username.value = settings.username ?? '';
    f.remote_path.value = settings.remote_path ?? '/';
    f.prod_url.value = settings.prod_url ?? '';
    f.password.value = '';
    passwordSaved = Boolean(password.saved);
    showPasswordState();
    showProtocol(f.protocol.value);
    showDestination(settings);
  } catch (err) {
    $('settings-box').open = true;
    setStatus($('settings-status'), `Could not read the settings: ${err.message}`, 'error');
  } finally {
    panel.dataset.loaded = 'true';
  }
}

async function loadPublicKey() {
  const box = $('public-key');
  if (box.value) return;
  box.value = 'Making the key…';
  try {
    // A POST: the key pair is made here when the project has none yet.
    const answer = await postJson(api('sftp-public-key/prod'), {});
    box.value = answer.public_key;
  } catch (err) {
    box.value = '';
    setStatus($('settings-status'), `Could not make the SFTP key: ${err.message}`, 'error');
  }
}

function settingsBody() {
  const f = form();
  const body = {
    protocol: f.protocol.value,
    host: f.host.value.trim(),
    username: f.username.value.trim(),
    remote_path: f.remote_path.value.trim() || '/',
    prod_url: f.prod_url.value.trim(),
  };
  if (f.port.value) body.port = Number(f.port.value);
  if (f.protocol.value === 'ftp' && f.password.value) body.password = f.password.value;
  else if (f.protocol.value === 'ftp' && passwordSaved) body.keep_saved_password = true;
  return body;
}

async function saveSettings(event) {
  event.preventDefault();
  const button = form().querySelector('button[type="submit"]');
  try {
    const answer = await withBusy(button, () => postJson(api('ftp-credentials/prod'), settingsBody()));
    setStatus($('settings-status'), `${answer.message}.`, 'ok');
    await loadSettings();
  } catch (err) {
    setStatus($('settings-status'), `The settings were not saved: ${err.message}`, 'error');
  }
}

// --- publish --------------------------------------------------------------

let polling = null;

function showProgress(progress) {
  const total = progress.total || 0;
  const done = Math.min(progress.done || 0, total);
  const percent = total ? Math.round((done / total) * 100) : 0;
  $('bar').style.width = `${percent}%`;
  panel.querySelector('.pub-bar').setAttribute('aria-valuenow', String(percent));
  let text = 'Preparing the upload…';
  if (progress.phase === 'checking') text = 'Checking the files on the server…';
  if (progress.phase === 'uploading') text = `${done} of ${total} files sent · ${progress.current || ''}`;
  if (progress.phase === 'deleting') text = `${progress.deleted || 0} of ${progress.to_delete || 0} removed files deleted`;
  if (progress.cancelling) text = 'Cancelling…';
  $('progress-text').textContent = text;
}

async function cancelPublish(button) {
  try {
    await withBusy(button, () => postJson(api('publish-cancel'), {}));
    $('progress-text').textContent = 'Cancelling…';
  } catch (err) {
    toast(`Could not cancel: ${err.message}`, 'error');
  }
}

function startPolling() {
  $('progress').hidden = false;
  showProgress({ phase: 'preparing' });
  polling = setInterval(async () => {
    try { showProgress(await getJson(api('publish-progress'))); } catch { /* the next poll tries again */ }
  }, 400);
}

function stopPolling() {
  clearInterval(polling);
  polling = null;
  $('progress').hidden = true;
}

// A file name as one readable line, even one that holds a line break.
const shownName = (name) => String(name).replace(/\r/g, '\\r').replace(/\n/g, '\\n').replace(/\0/g, '\\0');

const plural = (n, one, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

// The drift a check of the server found, and the files removed (or to be removed).
function showSync(answer, dryRun) {
  const drift = answer?.drift;
  $('drift').hidden = !drift;
  $('drift').textContent = drift ? `Server check: ${drift.message}` : '';
  const deleted = (dryRun ? answer?.files_to_delete : answer?.files_deleted) || [];
  $('deleted-files').replaceChildren(...deleted.map((name) => el('li', { text: shownName(name) })));
  $('deleted-summary').textContent = dryRun ? 'Files that would be deleted' : 'Files deleted from the server';
  $('deleted-box').hidden = deleted.length === 0;
}

function showResult(text, kind, files = null, summary = '', failed = []) {
  const box = $('result');
  box.hidden = false;
  box.className = `pub-result ${kind === 'error' ? 'is-error' : 'is-ok'}`;
  $('result-text').textContent = text;
  const list = $('files');
  list.replaceChildren(...(files || []).map((name) => el('li', { text: shownName(name) })));
  $('file-box').hidden = !files || files.length === 0;
  $('file-summary').textContent = summary;
  $('failed-files').replaceChildren(...failed.map((f) => el('li', { text: `${shownName(f.name)}: ${f.reason}` })));
  $('failed-box').hidden = failed.length === 0;
  showSync(null, false);
}

function publishBody(dryRun) {
  return {
    consolidate_images: $('consolidate').checked,
    only_changed: $('only-changed').checked,
    verify: $('verify').checked,
    delete_removed: $('delete-removed').checked,
    dry_run: dryRun,
  };
}

async function publish(button, dryRun) {
  $('result').hidden = true;
  if (!dryRun) startPolling();
  try {
    const answer = await withBusy(button, () => postJson(api('publish/prod'), publishBody(dryRun)));
    if (dryRun) {
      const n = answer.files.length;
      const unchanged = answer.files_unchanged ? `, ${answer.files_unchanged} unchanged` : '';
      const removals = answer.files_to_delete?.length ? `, ${plural(answer.files_to_delete.length, 'file')} would be deleted` : '';
      showResult(n ? `${plural(n, 'file')} would be sent${unchanged}${removals}.` : `Nothing to send${unchanged}${removals}.`,
        'ok', answer.files, 'Files that would be sent');
    } else {
      const n = answer.files_uploaded;
      const removals = answer.files_deleted?.length ? ` ${plural(answer.files_deleted.length, 'file')} deleted.` : '';
      showResult(`${answer.message} ${plural(n, 'file')} sent.${removals}`, 'ok', answer.files, 'Files on the server');
    }
    showSync(answer, dryRun);
  } catch (err) {
    const failed = err.body?.failed_files;
    if (Array.isArray(failed)) {
      // The publish ran but left the server unlike the site: say which files, and what did arrive.
      const n = err.body.files_uploaded ?? 0;
      const notDeleted = (err.body.failed_deletions || []).map((f) => ({ ...f, reason: `not deleted: ${f.reason}` }));
      showResult(`${err.message} ${plural(n, 'file')} sent.`, 'error', err.body.files,
        'Files on the server', failed.concat(notDeleted));
      showSync(err.body, false);
    } else {
      showResult(`The site was not published: ${err.message}`, 'error');
    }
  } finally {
    if (!dryRun) stopPolling();
  }
}

// --- live editing ---------------------------------------------------------

async function loadTokenState() {
  try {
    const state = await getJson(api('edit-token-status'));
    const node = $('token-state');
    if (!state.configured) node.textContent = 'No edit token yet.';
    else if (state.expired) node.textContent = `The edit token expired on ${new Date(state.expires).toLocaleString()}.`;
    else node.textContent = `An edit token is active until ${new Date(state.expires).toLocaleString()}.`;
  } catch (err) {
    $('token-state').textContent = `Could not read the token state: ${err.message}`;
  }
}

async function generateToken(event) {
  event.preventDefault();
  const f = $('token-form');
  const body = { passphrase: f.passphrase.value, expires_in_days: Number(f.expires_in_days.value || 30) };
  try {
    const answer = await withBusy(f.querySelector('button'), () => postJson(api('generate-edit-token'), body));
    f.passphrase.value = '';
    $('token').textContent = answer.token;
    $('token-box').hidden = false;
    toast(answer.message, 'ok', 9000);
    loadTokenState();
  } catch (err) {
    toast(`No token was made: ${err.message}`, 'error');
  }
}

// --- build ----------------------------------------------------------------

async function runBuild(button) {
  const action = button.dataset.pubBuild;
  const status = $('build-status');
  const output = $('build-output');
  setStatus(status, 'Running the build script…');
  output.hidden = true;
  try {
    const answer = await withBusy(button, () => postJson(api(action), {}));
    setStatus(status, answer.message, 'ok');
    output.textContent = answer.output || '(the script printed nothing)';
    output.hidden = false;
  } catch (err) {
    setStatus(status, buildFailureLine(err.message), 'error');
    output.textContent = err.message;
    output.hidden = false;
  }
}

// The answer of a failed build holds the command line and all it printed; the
// script's last line says why it stopped ("Not built: packages not installed …").
function buildFailureLine(message) {
  const printed = message.includes('\nOutput:') ? message.slice(message.indexOf('\nOutput:') + 8) : '';
  const last = printed.split('\n').map((line) => line.trim()).filter(Boolean).pop();
  if (!last) return message;
  return /^Not built\b/.test(last) ? last : `Build failed: ${last}`;
}

// --- wiring ---------------------------------------------------------------

if (panel) {
  form().addEventListener('submit', saveSettings);
  form().protocol.addEventListener('change', (e) => showProtocol(e.target.value));
  $('token-form').addEventListener('submit', generateToken);
  $('delete-removed').addEventListener('change', rememberDeleteChoice);
  panel.addEventListener('click', (event) => {
    const button = event.target.closest('button');
    if (!button) return;
    const action = button.dataset.pubAction;
    if (action === 'publish') publish(button, false);
    else if (action === 'dry-run') publish(button, true);
    else if (action === 'cancel') cancelPublish(button);
    else if (action === 'copy-key') copyText($('public-key').value, 'Public key');
    else if (action === 'copy-token') copyText($('token').textContent, 'Token');
    else if (button.dataset.pubBuild) runBuild(button);
  });
  loadSettings();
  loadTokenState();
}
