// Project switcher: lists the projects (active ones unless asked otherwise),
// shows which one the pages work on, and switches to another.

import { getJson } from './api.js';
import { readCurrentProject, switchProject } from './project_actions.js';
import { el, shortTime, toast, withBusy } from './ui.js';

const list = document.getElementById('switch-list');
const search = document.getElementById('switch-search');
const state = { view: 'active', records: [], current: null, registry: {} };

// The filtered list's query for the chosen view and checkboxes.
export function filterQuery(view, exportableOnly, deployableOnly) {
  const query = new URLSearchParams({
    active_only: String(view !== 'all'),
    trashed_only: String(view === 'trashed'),
    exportable_only: String(exportableOnly),
    deployable_only: String(deployableOnly),
  });
  return query.toString();
}

function badge(text, kind) { return el('span', { class: `badge ${kind}`, text }); }

function projectRow(record) {
  const id = record.dev_project;
  const current = id === state.current;
  const name = record.project_name || id;
  const button = el('button', { type: 'button', class: `btn btn-sm${current ? '' : ' btn-primary'}`, 'data-switch': id },
    current ? 'Current' : 'Make current');
  button.title = current ? 'This is the project you are working on'
    : 'Make this the project you are working on: the pages mark it as current and ORVEX remembers it after a restart';
  button.disabled = current;
  const preview = record.preview_urls?.subdomain || `http://${id}.localhost:${location.port}/`;
  return el('li', { class: current ? 'is-current' : '', 'data-project': id },
    el('div', { class: 'grow' },
      el('strong', { text: name }),
      el('div', { class: 'meta' },
        el('code', { class: 'secondary', text: id }),
        badge(record.project_type || 'unknown', `type-${record.project_type}`),
        record.is_trashed ? badge('In trash', 'badge-danger') : null,
        record.is_ready ? badge('Ready', 'badge-ok badge-dot')
          : badge(record.needs_install ? 'Needs install' : 'Not ready', record.needs_install ? 'badge-warn badge-dot' : 'badge-muted badge-dot'),
        el('span', { class: 'secondary', text: `${record.folder_size_mb ?? 0} MB` }))),
    el('a', { class: 'btn btn-sm btn-ghost', href: `/dashboard/project/${encodeURIComponent(id)}` }, 'Dashboard'),
    el('a', { class: 'btn btn-sm btn-ghost', href: preview, target: '_blank', rel: 'noopener' }, 'Preview'),
    button);
}

function render() {
  const needle = (search?.value || '').trim().toLowerCase();
  const shown = state.records.filter((r) => !needle || `${r.project_name || ''} ${r.dev_project}`.toLowerCase().includes(needle));
  list.replaceChildren(...shown.map(projectRow));
  document.getElementById('switch-empty').hidden = shown.length > 0;
  document.getElementById('switch-count').textContent =
    `${shown.length} of ${state.records.length} shown`;
  const current = document.getElementById('current-name');
  current.textContent = state.current || 'None';
  const since = document.getElementById('current-since');
  const switched = state.registry.current_project === state.current && state.registry.last_switched;
  since.textContent = switched ? `switched ${shortTime(state.registry.last_switched)}` : '';
}

async function load() {
  const query = filterQuery(state.view, document.getElementById('only-exportable').checked,
    document.getElementById('only-deployable').checked);
  list.replaceChildren(el('li', { class: 'loading-row' }, el('span', { class: 'spinner spinner-sm', 'aria-hidden': 'true' }), 'Loading projects…'));
  try {
    const [filtered, registry, current] = await Promise.all([
      getJson(`/api/projects/filtered?${query}`), getJson('/api/projects/current'), readCurrentProject()]);
    state.records = Array.isArray(filtered.projects) ? filtered.projects : [];
    state.registry = registry || {};
    state.current = current || registry?.current_project || null;
    const stats = registry?.stats || {};
    document.getElementById('switch-stats').textContent =
      `${stats.active ?? 0} active · ${stats.trashed ?? 0} in trash · ${stats.total_size_mb ?? 0} MB in all`;
    render();
  } catch (err) {
    list.replaceChildren();
    toast(err.message || String(err), 'error');
  }
}

async function onSwitch(button) {
  const id = button.dataset.switch;
  try {
    const answer = await withBusy(button, () => switchProject(id));
    toast(`${answer.current_project || id} is now the current project.`, 'ok');
    if (answer.warning) toast(answer.warning, 'error');
    await load();
  } catch (err) {
    toast(err.message || String(err), 'error');
  }
}

if (list) {
  document.addEventListener('click', (event) => {
    const button = event.target.closest('button[data-switch]');
    if (button) onSwitch(button);
    const tab = event.target.closest('.seg[data-view]');
    if (tab) {
      state.view = tab.dataset.view;
      for (const other of document.querySelectorAll('.seg[data-view]')) other.setAttribute('aria-selected', String(other === tab));
      load();
    }
  });
  for (const box of document.querySelectorAll('.filter-row input[type=checkbox]')) box.addEventListener('change', load);
  search?.addEventListener('input', render);
  document.getElementById('switch-refresh')?.addEventListener('click', load);
  load();
}
