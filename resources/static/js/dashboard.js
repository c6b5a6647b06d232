// Dashboard: counts, filters and search over the server-rendered project
// table, the current-project marker, and the row and trash actions.

import { readCurrentProject, runAction, successText } from './project_actions.js';
import { renderAllReadiness } from './readiness.js';
import { flashAfterReload, showFlash, toast, withBusy } from './ui.js';

const rows = [...document.querySelectorAll('.project-row')];
const search = document.getElementById('project-search');
let filter = 'all';

function isTrashed(row) { return row.dataset.trashed === 'true'; }

function updateCounts() {
  const active = rows.filter((row) => !isTrashed(row)).length;
  document.getElementById('stat-total').textContent = String(rows.length);
  document.getElementById('stat-active').textContent = String(active);
  const counts = { all: rows.length, active, trashed: rows.length - active };
  for (const tab of document.querySelectorAll('.seg[data-filter]')) {
    let badge = tab.querySelector('.count');
    if (!badge) tab.append(badge = Object.assign(document.createElement('span'), { className: 'count' }));
    badge.textContent = String(counts[tab.dataset.filter]);
  }
}

function applyFilter() {
  const needle = (search?.value || '').trim().toLowerCase();
  let shown = 0;
  for (const row of rows) {
    const byState = filter === 'all' || (filter === 'trashed') === isTrashed(row);
    const byText = !needle || row.dataset.search.toLowerCase().includes(needle);
    row.hidden = !(byState && byText);
    if (!row.hidden) shown += 1;
  }
  const empty = document.getElementById('filter-empty');
  if (empty) empty.hidden = shown > 0 || rows.length === 0;
}

function selectFilter(tab) {
  filter = tab.dataset.filter;
  for (const other of document.querySelectorAll('.seg[data-filter]')) {
    other.setAttribute('aria-selected', String(other === tab));
  }
  applyFilter();
}

function markCurrent(id) {
  for (const row of rows) {
    const current = row.dataset.project === id;
    row.classList.toggle('is-current', current);
    const badge = row.querySelector('.current-badge');
    if (badge) badge.hidden = !current;
    const active = row.querySelector('.state-active');
    if (active) active.hidden = current;
  }
}

async function onAction(button) {
  const action = button.dataset.action;
  const row = button.closest('.project-row');
  const id = action === 'empty-trash' ? rows.filter(isTrashed).map((r) => r.dataset.project)
    : row ? row.dataset.project : '';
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
    if (action === 'switch') {
      markCurrent(id);
    } else {
      // Trash state, sizes and counts are computed by the server: show its view.
      setTimeout(() => location.reload(), 900);
    }
  } catch (err) {
    toast(err.message || String(err), 'error');
  }
}

// Opening a project's dashboard notes when it was last looked at; the page
// goes on whether or not the note is taken.
function noteAccess(link) {
  const id = link.closest('.project-row')?.dataset.project;
  if (!id) return;
  fetch(`/api/dashboard/project/${encodeURIComponent(id)}/access`, { method: 'POST', keepalive: true }).catch(() => {});
}

document.addEventListener('click', (event) => {
  const open = event.target.closest('.project-row a[href^="/dashboard/project/"]');
  if (open) noteAccess(open);
  const button = event.target.closest('button[data-action]');
  if (button) onAction(button);
  const tab = event.target.closest('.seg[data-filter]');
  if (tab) selectFilter(tab);
});
search?.addEventListener('input', applyFilter);

// The trash button only works on something: with no trashed project it stays off.
function updateTrashButton() {
  const button = document.getElementById('empty-trash');
  if (!button) return;
  const empty = !rows.some(isTrashed);
  button.disabled = empty;
  button.title = empty ? 'The trash is empty' : 'Delete every project in the trash for good';
}

updateCounts();
updateTrashButton();
renderAllReadiness();
applyFilter();
readCurrentProject().then((id) => { if (id) markCurrent(id); });
showFlash();
