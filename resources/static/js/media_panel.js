// The project dashboard's Dropbox panel: the app key a first connection needs, connect and
// disconnect, pick a folder (with its image count), generate the gallery (asking before a
// gallery is replaced, with one-click undo) or the tutorial nodes, and show what came of it.
import { getJson, postJson, projectPath } from './api.js';
import { el, toast, withBusy } from './ui.js';
import { plural } from './media_common.js';
import { mayReplaceGallery, undoButton } from './gallery_replace.js';

const panel = document.getElementById('media-panel');
const part = (name) => panel.querySelector(`[data-media="${name}"]`);
const project = panel?.dataset.project;
const type = panel?.dataset.type;

function showNotice(text, kind) {
  const notice = part('notice');
  notice.className = `alert alert-${kind}`;
  notice.textContent = text;
  notice.hidden = false;
}

function setState(connected, hasKey) {
  const badge = part('state');
  badge.textContent = connected ? 'Connected' : (hasKey ? 'Not connected' : 'Needs an app key');
  badge.className = `badge ${connected ? 'badge-ok' : 'badge-muted'}`;
  part('connected').hidden = !connected;
  part('disconnected').hidden = connected || !hasKey;
  showKeySetup(!connected && !hasKey);
}

// Without any key there is nothing to connect with: the key box comes first, open, with
// the steps to make a key; with a key it goes back to being an option below.
function showKeySetup(needed) {
  const ownKey = part('own-key');
  part('setup').hidden = !needed;
  if (needed) part('setup').after(ownKey);
  else panel.querySelector('.media-links').before(ownKey);
  ownKey.open = needed;
  part('own-key-summary').textContent = needed ? 'Dropbox app key' : 'Use your own Dropbox app key';
  part('own-key-hint').textContent = needed
    ? 'Paste the App key of your Dropbox app. It is kept in this project only.'
    : 'With the shared key a gallery takes at most 12 photos. A key of your own Dropbox app lifts that to 999.';
}

async function refreshKeyInfo() {
  const info = await getJson(projectPath(project, 'dropbox/key-info'));
  part('key-info').textContent = type === 'tutorial'
    ? 'Every photo of the folder becomes a tutorial node.'
    : info.using_shared_key
      ? `Shared app key: a gallery takes at most ${info.max_images} photos.`
      : `Your own app key: a gallery takes up to ${info.max_images} photos.`;
}

async function refreshStatus() {
  try {
    const [status, key] = await Promise.all([
      getJson(projectPath(project, 'dropbox/status')), getJson(projectPath(project, 'dropbox/key-status'))]);
    part('redirect-uri').textContent = key.redirect_uri;
    setState(Boolean(status.connected), Boolean(key.has_key));
    if (status.connected) await refreshKeyInfo();
  } catch (err) {
    part('state').textContent = 'Unknown';
    showNotice(`Could not read the Dropbox connection: ${err.message}`, 'error');
  }
}

function chooseFolder(path, button) {
  part('folder').value = path;
  for (const other of part('folders').querySelectorAll('button')) other.setAttribute('aria-pressed', 'false');
  button?.setAttribute('aria-pressed', 'true');
}

async function loadFolders(button) {
  const status = part('folders-status');
  status.hidden = false;
  status.textContent = 'Reading your Dropbox folders…';
  await withBusy(button, async () => {
    try {
      const answer = await getJson(projectPath(project, 'dropbox/list'));
      const list = part('folders');
      list.replaceChildren();
      for (const folder of answer.folders || []) {
        const pick = el('button', { type: 'button', 'aria-pressed': 'false', 'data-path': folder.path },
          el('span', { text: folder.path }), el('span', { class: 'media-count', text: plural(folder.file_count, 'image') }));
        pick.addEventListener('click', () => chooseFolder(folder.path, pick));
        list.append(el('li', {}, pick));
        if (answer.current_folder && answer.current_folder === folder.path) chooseFolder(folder.path, pick);
      }
      status.textContent = (answer.folders || []).length
        ? (answer.current_folder ? `The gallery was last made from ${answer.current_folder}.` : 'Pick the folder to make the gallery from. A count takes in the images of its sub-folders, which the gallery takes too.')
        : 'No folder of your Dropbox holds images yet. Add photos to a folder in Dropbox, then show your folders again.';
    } catch (err) {
      status.textContent = `Could not list your Dropbox folders: ${err.message}`;
    }
  });
}

function showResult(answer) {
  const result = part('result');
  const lines = [];
  if (type === 'tutorial') {
    lines.push(`${answer.message}. The tutorial now has ${answer.total_nodes} nodes.`);
  } else {
    lines.push(`${plural(answer.photos_count, 'photo')} in ${plural(answer.locations_count, 'location')} were written to the gallery.`);
  }
  result.replaceChildren(el('div', { class: 'alert alert-ok', role: 'status' }, lines.join(' ')));
  if (answer.limited) {
    result.append(el('div', { class: 'alert alert-warn' },
      `Limited: the folder holds ${answer.original_count} images and the shared app key allows ${answer.max_allowed}. ` +
      'Save your own Dropbox app key below to take them all.'));
  }
  if (answer.snapshot_id) {
    result.append(el('p', { class: 'hint' }, 'The gallery as it was is kept in the time machine. ',
      undoButton(project, answer.snapshot_id, (text, kind) => {
        result.replaceChildren(el('div', { class: `alert alert-${kind}`, role: 'status' }, text));
      })));
  }
  if (type !== 'tutorial') {
    result.append(el('p', { class: 'hint' }, el('a', {
      href: `http://${project}.localhost:${location.port || 80}/grid/?edit=1`, target: '_blank', rel: 'noopener', text: 'Open the gallery',
    })));
  }
  result.hidden = false;
}

async function generate(button) {
  const folder = part('folder').value.trim();
  if (!folder || folder === '/') {
    showNotice('Pick a folder first: Dropbox does not share the top of your Dropbox as a folder.', 'warn');
    return;
  }
  part('notice').hidden = true;
  part('result').hidden = true;
  if (type !== 'tutorial') {
    let go = false;
    button.disabled = true;  // one question at a time
    try {
      go = await mayReplaceGallery(project, folder, part('question'));
    } catch (err) {
      showNotice(`The gallery as it is now could not be read, so nothing was replaced: ${err.message}`, 'error');
    } finally {
      button.disabled = false;
    }
    if (!go) return;
  }
  const progress = part('progress');
  part('progress-text').textContent = `Reading ${folder} from Dropbox and making lasting addresses for each photo…`;
  progress.hidden = false;
  await withBusy(button, async () => {
    try {
      const answer = await postJson(`/api/gallery/${encodeURIComponent(project)}/generate-data`, { folder_path: folder });
      showResult(answer);
      toast(type === 'tutorial' ? 'Tutorial nodes added' : 'Gallery generated', 'ok');
    } catch (err) {
      showNotice(`Generation failed: ${err.message}`, 'error');
      if (err.status === 401) await refreshStatus();
    } finally {
      progress.hidden = true;
    }
  });
}

async function disconnect(button) {
  if (!confirm('Disconnect Dropbox from this project? The generated gallery stays as it is.')) return;
  await withBusy(button, async () => {
    try {
      const answer = await postJson(projectPath(project, 'dropbox/disconnect'));
      showNotice(answer.message, 'info');
      part('folders').replaceChildren();
      part('result').hidden = true;
    } catch (err) {
      showNotice(`Could not disconnect: ${err.message}`, 'error');
    }
    await refreshStatus();
  });
}

async function saveKey(form) {
  const button = form.querySelector('button');
  await withBusy(button, async () => {
    try {
      await postJson(projectPath(project, 'dropbox/save-key'), { app_key: form.app_key.value });
      form.reset();
      showNotice('Your app key is saved. Now connect Dropbox with it.', 'ok');
      await refreshStatus();
    } catch (err) {
      showNotice(`The key was not saved: ${err.message}`, 'error');
    }
  });
}

// The connection flow comes back here with how it went.
function showReturn(params) {
  const outcome = params.get('dropbox');
  if (!outcome) return;
  const reason = (params.get('dropbox_reason') || '').replace(/[.\s]+$/, '');
  const sentences = {
    connected: ['Dropbox is connected. Pick a folder to make the gallery from.', 'ok'],
    'no-key': ['Dropbox could not be connected yet: this project has no Dropbox app key. Paste the key of your Dropbox app in the box below, then connect.', 'warn'],
    declined: ['Dropbox was not connected: access was declined on the Dropbox page. Connect again and choose Allow to go on.', 'warn'],
    failed: [`Dropbox was not connected${reason ? `: ${reason}` : ''}. Check that the app key is right and that the Dropbox app lists ${location.origin}/auth/dropbox/callback as a redirect URI, then connect again.`, 'error'],
  };
  const [text, kind] = sentences[outcome] || sentences.failed;
  showNotice(text, kind);
  history.replaceState(null, '', location.pathname);
}

function start() {
  if (!panel || (type !== 'gallery' && type !== 'tutorial')) return;
  panel.hidden = false;
  if (type === 'tutorial') part('generate-label').textContent = 'Add photos as tutorial nodes';
  // The flow runs on the main host, and comes back to this page.
  const back = `${location.origin}${location.pathname}`;
  part('connect').href = `/auth/dropbox/start/${encodeURIComponent(project)}?return_url=${encodeURIComponent(back)}`;
  showReturn(new URLSearchParams(location.search));
  panel.addEventListener('click', (event) => {
    const button = event.target.closest('[data-media-action]');
    if (!button) return;
    const action = button.dataset.mediaAction;
    if (action === 'load-folders') loadFolders(button);
    else if (action === 'generate') generate(button);
    else if (action === 'disconnect') disconnect(button);
  });
  part('key-form').addEventListener('submit', (event) => {
    event.preventDefault();
    saveKey(event.currentTarget);
  });
  refreshStatus().then(() => {
    if (!part('connected').hidden) loadFolders(panel.querySelector('[data-media-action="load-folders"]'));
  });
}

start();
