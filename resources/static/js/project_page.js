// A single project's pages (after creation, and its dashboard): refreshing
// the log, the current-project marker, the state note, and the project
// actions of the header.

import { getJson } from './api.js';
import { readCurrentProject, runAction, successText } from './project_actions.js';
import { renderAllReadiness, renderReadiness } from './readiness.js';
import { el, flashAfterReload, renderLogList, showFlash, toast, withBusy } from './ui.js';

const page = document.getElementById('project-page');
const id = page?.dataset.project || '';

async function refreshLog(button) {
  try {
    const answer = await withBusy(button, () => getJson(`/project/${encodeURIComponent(id)}/logs`));
    const logs = Array.isArray(answer?.logs) ? answer.logs : [];
    renderLogList(document.getElementById('project-log'), logs);
    const empty = document.getElementById('project-log-empty');
    if (empty) empty.hidden = logs.length > 0;
  } catch (err) {
    toast(err.message, 'error');
  }
}

// The note under the heading of the page shown after creation says "ready";
// a record whose creation failed or is still running needs another text.
function adjustStatusNote() {
  const note = document.querySelector('.status-note');
  if (!note) return;
  const status = note.dataset.status;
  if (status === 'failed') {
    note.className = 'alert alert-error status-note';
    note.querySelector('h2').textContent = 'The project was only partly created';
    note.querySelector('.message').textContent =
      'A step of its creation failed; the log below says which. Its folder and record were kept.';
  } else if (status === 'initialized') {
    note.className = 'alert alert-info status-note';
    note.querySelector('h2').textContent = 'The project is still being set up';
  }
}

function markCurrent(current) {
  const badge = document.querySelector('.current-badge');
  if (badge) badge.hidden = current !== id;
}

async function onAction(button) {
  const action = button.dataset.action;
  try {
    const answer = await withBusy(button, () => runAction(action, id));
    if (answer === null) {
      toast('Nothing was changed.', 'info', 2500);
      return;
    }
    const text = successText(action, id, answer);
    toast(text, 'ok');
    if (action !== 'switch') flashAfterReload(text);
    if (answer.warning) toast(answer.warning, 'error');
    if (action === 'switch') markCurrent(id);
    else if (action === 'delete') setTimeout(() => location.assign('/dashboard'), 900);
    else setTimeout(() => location.reload(), 900);
  } catch (err) {
    toast(err.message || String(err), 'error');
  }
}

document.getElementById('refresh-log')?.addEventListener('click', (event) => refreshLog(event.currentTarget));
document.addEventListener('click', (event) => {
  const button = event.target.closest('button[data-action]');
  if (button && id) onAction(button);
});
// The summary page shows the record kept since creation, which has no
// readiness: ask the registry, which works it out from the folder.
async function showLiveReadiness() {
  const holder = document.querySelector('[data-readiness-live]');
  if (!holder || !id) return;
  try {
    const answer = await getJson('/api/projects');
    const record = answer?.projects?.[id];
    if (!record) return;
    renderReadiness(holder, {
      type: record.project_type || '', ready: record.is_ready === true, needsInstall: record.needs_install === true,
      projectDir: record.project_dir || '', sourceDir: record.source_dir || '',
    });
  } catch {
    // The badge is extra: the page is whole without it.
  }
}

// A repository address without a host ("git@:/site.git") means no GitLab
// host was given: say so, and how to set a remote.
export function repositoryHasHost(url) {
  const text = String(url || '').trim();
  if (!text) return false;
  const scp = /^[^@\s]+@([^:\s]*):/.exec(text);
  if (scp) return scp[1] !== '';
  try { return new URL(text).hostname !== ''; } catch { return false; }
}

function describeRepositories() {
  for (const cell of document.querySelectorAll('[data-repo-url]')) {
    if (repositoryHasHost(cell.dataset.repoUrl)) continue;
    const folder = cell.dataset.sourceDir || 'the source folder';
    cell.replaceChildren(
      el('span', { class: 'muted', text: 'no remote set' }),
      el('span', { class: 'secondary' }, 'Set one with ',
        el('code', { text: `git -C ${folder} remote set-url origin git@gitlab.com:you/${id}.git` }),
        ' (or give a GitLab host when you create a project).'));
  }
}

adjustStatusNote();
renderAllReadiness();
showLiveReadiness();
describeRepositories();
if (document.querySelector('.current-badge')) readCurrentProject().then(markCurrent);
showFlash();
