// Storage manager: the backups and drafts the workbench's pages keep in this
// browser's local storage. Lists them by project, exports them to a file,
// imports such a file, deletes them, and finds data left behind by projects
// the server no longer knows ("ghost data").

import { getJson } from './api.js';
import { el, toast, withBusy } from './ui.js';

export const BACKUP_FORMAT = 'orvex-local-storage-backup';
const table = document.getElementById('storage-rows');
const state = { projects: new Set(), ghosts: new Set(), marked: new Set() };

function storage() {
  try { return window.localStorage; } catch { return null; }
}

export function entries(store = storage()) {
  const out = [];
  if (!store) return out;
  for (let i = 0; i < store.length; i += 1) {
    const key = store.key(i);
    if (key !== null) out.push({ key, value: store.getItem(key) ?? '' });
  }
  return out.sort((a, b) => a.key.localeCompare(b.key));
}

// The project an entry belongs to: "orvex-backup:<project>:..." names it; any
// other key belongs to a known project whose identifier is one of its words.
export function projectOf(key, known) {
  const parts = key.split(':');
  if (parts.length >= 3 && /^orvex[-_]?backup$/i.test(parts[0]) && parts[1]) return parts[1];
  for (const word of key.toLowerCase().split(/[^a-z0-9_-]+/)) if (known.has(word)) return word;
  return '';
}

export function backupFile(items, origin) {
  return { format: BACKUP_FORMAT, version: 1, origin, exported_at: new Date().toISOString(), items };
}

// The entries of an imported file: our own backup format, or a plain map of
// texts. Anything else is refused with a readable reason.
export function itemsOfFile(text) {
  let data;
  try { data = JSON.parse(text); } catch { throw new Error('The file is not JSON.'); }
  const items = data && data.format === BACKUP_FORMAT ? data.items : data;
  if (!items || typeof items !== 'object' || Array.isArray(items)) throw new Error('The file holds no local-storage entries.');
  const out = {};
  for (const [key, value] of Object.entries(items)) out[key] = typeof value === 'string' ? value : JSON.stringify(value);
  return out;
}

const bytes = (text) => new Blob([text]).size;
const entriesText = (n) => `${n} ${n === 1 ? 'entry' : 'entries'}`;
function sizeText(n) { return n < 1024 ? `${n} B` : n < 1048576 ? `${(n / 1024).toFixed(1)} KB` : `${(n / 1048576).toFixed(2)} MB`; }

function pretty(value) {
  try { return JSON.stringify(JSON.parse(value), null, 2); } catch { return value; }
}

function row({ key, value }) {
  const project = projectOf(key, state.projects);
  const ghost = (project && state.ghosts.has(project)) || state.marked.has(key);
  const box = el('input', { type: 'checkbox', 'data-key': key, 'aria-label': `Select ${key}` });
  const preview = el('pre', { hidden: true, text: pretty(value) });
  let kind = 'text';
  try { JSON.parse(value); kind = 'JSON'; } catch { /* plain text */ }
  return el('tr', { class: ghost ? 'is-ghost' : '', 'data-key': key },
    el('td', {}, box),
    el('td', { class: 'key' }, key, preview),
    el('td', {}, project ? el('code', { text: project }) : el('span', { class: 'muted', text: '—' }),
      ghost ? el('span', { class: 'badge badge-warn', text: 'ghost data' }) : null),
    el('td', {}, kind),
    el('td', { class: 'num' }, sizeText(bytes(key) + bytes(value))),
    el('td', { class: 'actions' },
      el('button', { type: 'button', class: 'btn btn-sm btn-ghost', 'data-do': 'view' }, 'View'),
      el('button', { type: 'button', class: 'btn btn-sm btn-ghost', 'data-do': 'export-one' }, 'Export'),
      el('button', { type: 'button', class: 'btn btn-sm btn-ghost btn-icon-danger', 'data-do': 'delete-one' }, 'Delete')));
}

function render() {
  const all = entries();
  table.replaceChildren(...all.map(row));
  document.getElementById('storage-empty').hidden = all.length > 0;
  const total = all.reduce((sum, item) => sum + bytes(item.key) + bytes(item.value), 0);
  document.getElementById('storage-summary').textContent = `${entriesText(all.length)} · ${sizeText(total)}`;
  const ghosts = all.filter((item) => state.ghosts.has(projectOf(item.key, state.projects)) || state.marked.has(item.key));
  const note = document.getElementById('ghost-summary');
  note.hidden = ghosts.length === 0;
  note.textContent = `${entriesText(ghosts.length)} ${ghosts.length === 1 ? 'belongs' : 'belong'} to projects ORVEX no longer knows.`;
}

function selectedKeys() {
  return [...table.querySelectorAll('input[data-key]:checked')].map((box) => box.dataset.key);
}

function download(keys) {
  const store = storage();
  const items = {};
  for (const key of keys) items[key] = store.getItem(key) ?? '';
  const blob = new Blob([JSON.stringify(backupFile(items, location.origin), null, 2)], { type: 'application/json' });
  const link = el('a', { href: URL.createObjectURL(blob), download: `orvex-local-storage-${new Date().toISOString().slice(0, 19).replace(/[:T]/g, '-')}.json` });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  toast(`Exported ${entriesText(keys.length)}`, 'ok');
}

function remove(keys) {
  if (!keys.length) return;
  const what = keys.length === 1 ? `"${keys[0]}"` : entriesText(keys.length);
  if (!confirm(`Delete ${what} from this browser's local storage? Export them first if you may need them.`)) return;
  for (const key of keys) storage().removeItem(key);
  toast(`Deleted ${what}`, 'ok');
  render();
}

async function importFile(file) {
  try {
    const items = itemsOfFile(await file.text());
    const store = storage();
    const clashes = Object.keys(items).filter((key) => store.getItem(key) !== null && store.getItem(key) !== items[key]);
    if (clashes.length && !confirm(`${entriesText(clashes.length)} already ${clashes.length === 1 ? 'exists' : 'exist'} with other contents. Replace ${clashes.length === 1 ? 'it' : 'them'}?`)) return;
    for (const [key, value] of Object.entries(items)) store.setItem(key, value);
    toast(`Imported ${entriesText(Object.keys(items).length)}`, 'ok');
    render();
  } catch (err) {
    toast(err.message || String(err), 'error');
  }
}

// The server keeps no such data: it confirms the name, and the entries are
// looked for here.
async function checkGhost(name, button) {
  const answer = await withBusy(button, () => getJson(`/api/storage/check-ghost/${encodeURIComponent(name)}`));
  if (!answer.check_client_storage) return;
  const needle = String(answer.project_name).toLowerCase();
  const found = entries().filter((item) => item.key.toLowerCase().includes(needle));
  const known = state.projects.has(needle);
  if (!known) for (const item of found) state.marked.add(item.key);
  const result = document.getElementById('ghost-result');
  result.textContent = found.length === 0 ? `No local-storage entry mentions "${answer.project_name}".`
    : `${entriesText(found.length)} ${found.length === 1 ? 'mentions' : 'mention'} "${answer.project_name}"${known ? ', a project ORVEX still knows.' : `, which ORVEX no longer knows: ${found.length === 1 ? 'it is' : 'they are'} marked below.`}`;
  render();
}

async function loadProjects() {
  try {
    const registry = await getJson('/api/projects/current');
    state.projects = new Set(Object.keys(registry?.projects || {}));
    const named = new Set(entries().map((item) => projectOf(item.key, state.projects)).filter(Boolean));
    const unknown = [...named].filter((name) => !state.projects.has(name));
    const checks = await Promise.all(unknown.map((name) =>
      getJson(`/api/storage/check-ghost/${encodeURIComponent(name)}`).catch(() => null)));
    state.ghosts = new Set(checks.filter((c) => c && c.check_client_storage).map((c) => c.project_name));
  } catch (err) {
    toast(`Could not read the project list: ${err.message || err}`, 'error');
  }
  render();
}

function onTableClick(event) {
  const button = event.target.closest('button[data-do]');
  if (!button) return;
  const key = button.closest('tr').dataset.key;
  if (button.dataset.do === 'view') {
    const pre = button.closest('tr').querySelector('pre');
    pre.hidden = !pre.hidden;
    button.textContent = pre.hidden ? 'View' : 'Hide';
  } else if (button.dataset.do === 'export-one') {
    download([key]);
  } else if (button.dataset.do === 'delete-one') {
    remove([key]);
  }
}

if (table) {
  if (!storage()) document.getElementById('storage-unavailable').hidden = false;
  table.addEventListener('click', onTableClick);
  document.getElementById('select-all').addEventListener('change', (event) => {
    for (const box of table.querySelectorAll('input[data-key]')) box.checked = event.target.checked;
  });
  document.getElementById('export-selected').addEventListener('click', () => {
    const keys = selectedKeys();
    download(keys.length ? keys : entries().map((item) => item.key));
  });
  document.getElementById('delete-selected').addEventListener('click', () => {
    const keys = selectedKeys();
    if (!keys.length) toast('Select the entries to delete first.', 'info');
    remove(keys);
  });
  document.getElementById('import-file').addEventListener('change', async (event) => {
    const file = event.target.files?.[0];
    if (file) await importFile(file);
    event.target.value = '';
  });
  document.getElementById('ghost-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const name = document.getElementById('ghost-name').value.trim();
    if (name) checkGhost(name, event.submitter).catch((err) => toast(err.message || String(err), 'error'));
  });
  window.addEventListener('storage', render);
  render();
  loadProjects();
}
