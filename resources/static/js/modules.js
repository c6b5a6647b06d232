// Admin-module toggles of a project's dashboard. Each switch posts to the
// module's enable or disable address; the server keeps the flag in the
// blotter and copies it to the preview folder, where the built site reads it.
// Below them, the four admin panels can be put into the project's page and
// taken out again; a panel put in registers its module.

import { getJson, postJson, projectPath } from './api.js';
import { el, toast } from './ui.js';

const card = document.getElementById('admin-modules');
const list = document.getElementById('module-list');
const id = card?.dataset.project || '';

function stateText(enabled) { return enabled ? 'On' : 'Off'; }

// One row: name and description, the switch, and its state in words.
export function moduleRow(moduleId, module) {
  const name = module?.name || moduleId;
  const input = el('input', { type: 'checkbox', role: 'switch', 'aria-label': `${name} module` });
  input.checked = module?.enabled === true;
  const description = [module?.description, module?.version ? `v${module.version}` : ''].filter(Boolean).join(' · ');
  return el('li', { 'data-module': moduleId },
    el('div', { class: 'module-text grow' },
      el('strong', { text: name }),
      el('span', { class: 'secondary', text: description })),
    el('span', { class: 'module-state', text: stateText(input.checked) }),
    el('label', { class: 'toggle' }, input, el('span', { class: 'toggle-track', 'aria-hidden': 'true' })));
}

async function setEnabled(row, input) {
  const moduleId = row.dataset.module;
  const wanted = input.checked;
  input.disabled = true;
  try {
    const answer = await postJson(projectPath(id, `module/${encodeURIComponent(moduleId)}/${wanted ? 'enable' : 'disable'}`));
    input.checked = answer.enabled === true;
    toast(`${row.querySelector('strong')?.textContent || moduleId} ${input.checked ? 'enabled' : 'disabled'}`, 'ok');
  } catch (err) {
    input.checked = !wanted;
    toast(err.message || String(err), 'error');
  } finally {
    input.disabled = false;
    row.querySelector('.module-state').textContent = stateText(input.checked);
  }
}

// Without modules rendered by the server, the registry record lists them; the
// preview folder's copy carries the flags as last switched.
async function loadModules() {
  const registry = await getJson('/api/projects/current');
  const record = registry?.projects?.[id] || {};
  const modules = { ...(record.admin_modules || {}) };
  if (record.has_trip) {
    const copy = await fetch(`/files/${encodeURIComponent(id)}_trip/orvex_dropper.json`, { cache: 'no-store' })
      .then((response) => (response.ok ? response.json() : null)).catch(() => null);
    for (const [key, value] of Object.entries(copy?.admin_modules || {})) modules[key] = { ...modules[key], ...value };
  }
  return modules;
}

function showCount() {
  const count = list.querySelectorAll('li[data-module]').length;
  const on = list.querySelectorAll('li[data-module] input:checked').length;
  document.getElementById('modules-empty').hidden = count > 0;
  const badge = document.getElementById('modules-count');
  if (badge) badge.textContent = count ? `${on} of ${count} on` : 'None';
}

// The panels the workbench ships, as the server's panel table names them.
export const PANELS = [
  { id: 'orvex-health', name: 'ORVEX System Health', about: 'Runs the readiness validator from the page.' },
  { id: 'orvex-health-helper', name: 'ORVEX Self-Service Helper', about: 'Every check explained, with fix commands.' },
  { id: 'folder-size', name: 'Folder Size Analyzer', about: 'The ten largest folders of the project.' },
  { id: 'seo-analyzer', name: 'SEO Keyword Analyzer', about: 'SEO score, keywords, and editors for the page tags.' },
];

// The record the server gives a newly added panel ("folder-size" -> "Folder Size").
export function newModuleRecord(panelId) {
  const name = panelId.split('-').map((w) => w.charAt(0).toUpperCase() + w.slice(1)).join(' ');
  return { enabled: true, version: '1.0.0', name, description: `${panelId} module` };
}

function panelRow(panel, onPage) {
  return el('li', { 'data-panel': panel.id },
    el('div', { class: 'module-text grow' }, el('strong', { text: panel.name }), el('span', { class: 'secondary', text: panel.about })),
    el('span', { class: 'module-state', text: onPage ? 'On the page' : 'Not on the page' }),
    el('button', { type: 'button', class: `btn btn-sm${onPage ? '' : ' btn-primary'}`, 'data-action': onPage ? 'remove' : 'add',
      'aria-label': `${onPage ? 'Remove' : 'Add'} ${panel.name}`, text: onPage ? 'Remove' : 'Add' }));
}

async function showPanels() {
  const panels = document.getElementById('panel-list');
  try {
    const { panels: active = [] } = await getJson(projectPath(id, 'admin-panels/active'));
    panels.replaceChildren(...PANELS.map((panel) => panelRow(panel, active.includes(panel.id))));
  } catch (err) {
    panels.replaceChildren(el('li', { class: 'secondary', text: `The project's page could not be read: ${err.message || err}` }));
  }
}

async function changePanel(button) {
  const row = button.closest('li[data-panel]');
  const panel = PANELS.find((p) => p.id === row.dataset.panel);
  const adding = button.dataset.action === 'add';
  button.disabled = true;
  try {
    await postJson(projectPath(id, `admin-panels/${adding ? 'add' : 'remove'}`), { panel_type: panel.id });
    row.replaceWith(panelRow(panel, adding));
    if (adding && !list.querySelector(`li[data-module="${CSS.escape(panel.id)}"]`)) {
      list.append(moduleRow(panel.id, newModuleRecord(panel.id)));
      showCount();
    }
    toast(`${panel.name} ${adding ? 'added to' : 'removed from'} the project's page`, 'ok');
  } catch (err) {
    button.disabled = false;
    toast(`${panel.name} was not ${adding ? 'added' : 'removed'}: ${err.message || err}`, 'error');
  }
}

async function init() {
  if (!card || !list || !id) return;
  if (!list.querySelector('li[data-module]')) {
    try {
      for (const [moduleId, module] of Object.entries(await loadModules())) list.append(moduleRow(moduleId, module));
    } catch (err) {
      toast(`Could not list the admin modules: ${err.message || err}`, 'error');
    }
  }
  list.querySelector('.loading-row')?.remove();
  showCount();
  showPanels();
  document.getElementById('panel-list')?.addEventListener('click', (event) => {
    const button = event.target.closest('button[data-action]');
    if (button) changePanel(button);
  });
  list.addEventListener('change', async (event) => {
    const input = event.target.closest('input[type=checkbox]');
    const row = input?.closest('li[data-module]');
    if (!row) return;
    await setEnabled(row, input);
    showCount();
  });
}

init();
