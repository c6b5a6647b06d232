// Admin-module toggles of a project's dashboard. Each switch posts to the
// module's enable or disable address; the server keeps the flag in the
// blotter and copies it to the preview folder, where the built site reads it.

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
  list.addEventListener('change', async (event) => {
    const input = event.target.closest('input[type=checkbox]');
    const row = input?.closest('li[data-module]');
    if (!row) return;
    await setEnabled(row, input);
    showCount();
  });
}

init();
