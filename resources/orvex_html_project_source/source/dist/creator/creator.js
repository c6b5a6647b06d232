// The page builder: pages of modules composed by drag and drop, saved to the project
// through the workbench API of the preview host, and exported as a static site.
import { isGlobal, modulesWithGlobals, renderPageDocument } from './render.js';
import { PALETTE, LABELS, newModule, summary } from './modules.js';
import { renderPanel } from './panel.js';

const host = location.hostname;
const project = host.endsWith('.localhost') ? host.slice(0, -'.localhost'.length) : '';
const port = location.port ? `:${location.port}` : '';
const workbench = `http://localhost${port}`;
const siteRoot = new URL('../', location.href).href;
const $ = (id) => document.getElementById(id);

const builder = {
  pages: { index: { title: 'Home', description: '', slug: 'index.html', modules: [] } },
  current: 'index',
  settings: {},
  selection: null,  // { index, child } of the current page; child is set inside a row
  history: [],
  dirty: false,
};

// ---- feedback

function setStatus(message, kind = 'info') {
  const node = $('status');
  node.textContent = message;
  node.className = `status status--${kind}`;
}

async function api(method, path, body) {
  let response;
  try {
    response = await fetch(path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  } catch (error) {
    throw new Error('The workbench did not answer. Is it still running?');
  }
  const json = await response.json().catch(() => ({}));
  if (!response.ok || json.success === false) {
    const detail = json.error || (typeof json.detail === 'string' ? json.detail : '') || `the server answered ${response.status}`;
    throw new Error(detail.endsWith('.') ? detail : `${detail}.`);
  }
  return json;
}

// ---- the model

export function page() { return builder.pages[builder.current]; }
function modules() { const p = page(); if (!Array.isArray(p.modules)) p.modules = []; return p.modules; }

export function selected() {
  const s = builder.selection;
  if (!s) return null;
  const top = modules()[s.index];
  if (!top) return null;
  return s.child === undefined ? top : (top.children || [])[s.child] || null;
}

// Every change goes through here so that it can be undone and shows at once.
export function change(mutate, { keepPanel = false } = {}) {
  builder.history.push(JSON.stringify({ pages: builder.pages, current: builder.current }));
  if (builder.history.length > 100) builder.history.shift();
  mutate();
  builder.dirty = true;
  refresh({ keepPanel });
}

// Typing in one field is one change: the state before the first keystroke is kept.
let editing = null;
export function edit(control, mutate) {
  if (editing !== control) {
    builder.history.push(JSON.stringify({ pages: builder.pages, current: builder.current }));
    editing = control;
    control.addEventListener('blur', () => { if (editing === control) editing = null; }, { once: true });
  }
  mutate();
  builder.dirty = true;
  refresh({ keepPanel: true });
}

function undo() {
  const last = builder.history.pop();
  if (!last) { setStatus('Nothing to undo.'); return; }
  const restored = JSON.parse(last);
  builder.pages = restored.pages;
  builder.current = restored.current;
  builder.selection = null;
  builder.dirty = true;
  editing = null;
  refresh();
  setStatus('The last change was undone.');
}

// The site export sorts by `order`; the canvas order is the order. On the other pages a
// module shown on all pages meets their own modules numbered the same way: half a step
// earlier it keeps its place there too (a navigation first on its page comes first
// everywhere) instead of falling behind the module that shares its number.
function numberModules() {
  Object.values(builder.pages).forEach((p) => (p.modules || []).forEach((m, i) => {
    m.order = isGlobal(m) ? i - 0.5 : i;
  }));
}

// ---- drag and drop

function listAt(ref) {
  const list = modules();
  return ref.child === undefined ? list : (list[ref.index].children = list[ref.index].children || []);
}

function placeModule(payload, target) {
  change(() => {
    let module;
    if (payload.kind === 'new') {
      module = newModule(payload.type);
    } else {
      const from = payload.child === undefined ? modules() : modules()[payload.index].children;
      module = from[payload.child === undefined ? payload.index : payload.child];
      if (!module || module === target.before) return;
      if (module === target.row) return;  // a row cannot go inside itself
      from.splice(from.indexOf(module), 1);
    }
    const list = target.row ? (target.row.children = target.row.children || []) : modules();
    const at = target.before ? list.indexOf(target.before) : list.length;
    list.splice(at < 0 ? list.length : at, 0, module);
    const top = target.row ? modules().indexOf(target.row) : list.indexOf(module);
    builder.selection = target.row ? { index: top, child: list.indexOf(module) } : { index: top };
  });
}

function dragPayload(event) {
  try { return JSON.parse(event.dataTransfer.getData('text/plain')); } catch { return null; }
}

function dropTarget(node, target) {
  node.addEventListener('dragover', (event) => {
    event.preventDefault();
    event.stopPropagation();
    node.classList.add('drop-here');
  });
  node.addEventListener('dragleave', () => node.classList.remove('drop-here'));
  node.addEventListener('drop', (event) => {
    event.preventDefault();
    event.stopPropagation();
    node.classList.remove('drop-here');
    const payload = dragPayload(event);
    if (payload) placeModule(payload, target());
  });
}

// ---- rendering

function el(tag, props = {}, children = []) {
  const node = document.createElement(tag);
  Object.entries(props).forEach(([key, value]) => {
    if (value === undefined || value === null || value === false) return;
    if (key === 'text') node.textContent = value;
    else if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
    else node.setAttribute(key, value === true ? '' : value);
  });
  children.filter(Boolean).forEach((child) => node.append(child));
  return node;
}
export { el, api, setStatus, builder, workbench, project };

function card(module, ref) {
  const isSelected = builder.selection && builder.selection.index === ref.index && builder.selection.child === ref.child;
  const list = listAt(ref);
  const position = ref.child === undefined ? ref.index : ref.child;
  const node = el('li', {
    class: `card${isSelected ? ' card--selected' : ''}`, draggable: 'true', 'data-type': module.type,
    onclick: (event) => { event.stopPropagation(); builder.selection = { ...ref }; refresh(); },
    ondragstart: (event) => { event.stopPropagation(); event.dataTransfer.setData('text/plain', JSON.stringify({ kind: 'move', ...ref })); },
  }, [
    el('div', { class: 'card__head' }, [
      el('span', { class: 'badge', text: LABELS[module.type] || module.type }),
      module.showOnAllPages === true ? el('span', { class: 'badge badge--global', text: 'All pages' }) : null,
      el('span', { class: 'card__summary', text: summary(module) }),
      el('span', { class: 'card__tools' }, [
        el('button', { type: 'button', title: 'Move up', 'aria-label': 'Move up', text: '↑', disabled: position === 0,
          onclick: (e) => { e.stopPropagation(); change(() => { list.splice(position - 1, 0, list.splice(position, 1)[0]); builder.selection = null; }); } }),
        el('button', { type: 'button', title: 'Move down', 'aria-label': 'Move down', text: '↓', disabled: position === list.length - 1,
          onclick: (e) => { e.stopPropagation(); change(() => { list.splice(position + 1, 0, list.splice(position, 1)[0]); builder.selection = null; }); } }),
        el('button', { type: 'button', class: 'danger', title: 'Remove', 'aria-label': 'Remove', text: '✕',
          onclick: (e) => { e.stopPropagation(); change(() => { list.splice(position, 1); builder.selection = null; }); } }),
      ]),
    ]),
  ]);
  const before = module;
  dropTarget(node, () => (ref.child === undefined ? { before } : { row: modules()[ref.index], before }));
  if (module.type === 'row') {
    const zone = el('ol', { class: 'row-zone' }, [
      ...(module.children || []).map((child, j) => card(child, { index: ref.index, child: j })),
      el('li', { class: 'row-zone__hint', text: 'Drop modules here to add a column' }),
    ]);
    dropTarget(zone, () => ({ row: module }));
    node.append(zone);
  }
  return node;
}

function renderCanvas() {
  const canvas = $('canvas');
  const list = modules();
  const end = el('li', { class: 'canvas__end', text: list.length ? 'Drop here to add at the end' : 'Drag a module from the left, or click one, to start this page.' });
  dropTarget(end, () => ({}));
  canvas.replaceChildren(...list.map((m, i) => card(m, { index: i })), end);
}

function renderTabs() {
  const tabs = Object.entries(builder.pages).map(([id, p]) => el('button', {
    type: 'button', role: 'tab', class: `tab${id === builder.current ? ' tab--current' : ''}`, 'aria-selected': String(id === builder.current),
    'data-page': id, text: p.title || id,
    onclick: () => { builder.current = id; builder.selection = null; refresh(); },
  }));
  $('tabs').replaceChildren(...tabs);
}

let previewTimer = null;
function renderPreview() {
  clearTimeout(previewTimer);
  previewTimer = setTimeout(() => {
    numberModules();
    $('preview').srcdoc = renderPageDocument(page(), modulesWithGlobals(builder.pages, builder.current), siteRoot);
  }, 120);
}

export function refresh({ keepPanel = false } = {}) {
  numberModules();
  renderTabs();
  renderCanvas();
  if (!keepPanel) renderPanel();
  renderPreview();
  $('undo').disabled = builder.history.length === 0;
  $('dirty').hidden = !builder.dirty;
}

function renderPalette() {
  $('palette').replaceChildren(...PALETTE.map(([type, label, hint]) => el('li', {
    class: 'palette__item', draggable: 'true', 'data-type': type, tabindex: '0', title: `Drag onto the page, or click to add at the end`,
    ondragstart: (event) => event.dataTransfer.setData('text/plain', JSON.stringify({ kind: 'new', type })),
    onclick: () => placeModule({ kind: 'new', type }, {}),
    onkeydown: (event) => { if (event.key === 'Enter' || event.key === ' ') { event.preventDefault(); placeModule({ kind: 'new', type }, {}); } },
  }, [el('strong', { text: label }), el('small', { text: hint })])));
}

// ---- pages

function addPage() {
  let n = Object.keys(builder.pages).length + 1;
  while (builder.pages[`page-${n}`]) n += 1;
  const id = `page-${n}`;
  change(() => {
    builder.pages[id] = { title: `Page ${n}`, description: '', slug: `${id}.html`, modules: [] };
    builder.current = id;
    builder.selection = null;
  });
  setStatus(`Page "${id}" added. Give it a title and a file name on the right.`);
}

// ---- save and export

async function save() {
  numberModules();
  setStatus('Saving…', 'busy');
  try {
    await api('POST', '/api/html-builder/save-pages', { pages: builder.pages, current_page: builder.current });
    await api('POST', '/api/html-builder/save', { modules: page().modules, settings: builder.settings });
    builder.dirty = false;
    $('dirty').hidden = true;
    const count = Object.keys(builder.pages).length;
    setStatus(`Saved ${count} ${count === 1 ? 'page' : 'pages'} at ${new Date().toLocaleTimeString()}.`, 'ok');
    return true;
  } catch (error) {
    setStatus(`Could not save: ${error.message}`, 'error');
    return false;
  }
}

async function exportSite() {
  const result = $('export-result');
  result.replaceChildren();
  if (!project) {
    setStatus('Export works on the project\'s own preview address (http://<project>.localhost/creator/).', 'error');
    return;
  }
  if (!(await save())) return;
  setStatus('Exporting the static site…', 'busy');
  $('export').disabled = true;
  try {
    const answer = await api('POST', `/api/html-builder/${encodeURIComponent(project)}/export-static`);
    const base = `${workbench}/files/${encodeURIComponent(project)}/source/dist/upload-to-live/`;
    result.replaceChildren(
      el('p', { text: `${answer.message}. The folder is ready for publishing.` }),
      el('ul', {}, answer.files.map((file) => el('li', {}, [el('a', { href: base + encodeURIComponent(file), target: '_blank', rel: 'noopener', text: `Open ${file}` })]))),
    );
    setStatus(`${answer.message}.`, 'ok');
  } catch (error) {
    setStatus(`Could not export: ${error.message}`, 'error');
  } finally {
    $('export').disabled = false;
  }
}

// ---- start

async function load() {
  try {
    const response = await fetch(new URL('orvex_dropper.json', siteRoot).href, { cache: 'no-store' });
    if (!response.ok) return 'No saved pages yet: start with the home page.';
    const data = await response.json();
    const stored = data && data.html_builder;
    if (stored && stored.pages && Object.keys(stored.pages).length) {
      builder.pages = stored.pages;
      builder.current = stored.pages[stored.current_page] ? stored.current_page : Object.keys(stored.pages)[0];
      builder.settings = stored.settings || {};
      const count = Object.keys(stored.pages).length;
      return `Loaded ${count} saved ${count === 1 ? 'page' : 'pages'}.`;
    }
    return 'No saved pages yet: start with the home page.';
  } catch {
    return 'The saved pages could not be read; starting with an empty home page.';
  }
}

async function start() {
  $('project').textContent = project || 'starter template';
  renderPalette();
  $('add-page').addEventListener('click', addPage);
  $('undo').addEventListener('click', undo);
  $('save').addEventListener('click', save);
  $('export').addEventListener('click', exportSite);
  $('canvas').addEventListener('click', () => { builder.selection = null; refresh(); });
  document.addEventListener('keydown', (event) => {
    if ((event.ctrlKey || event.metaKey) && event.key === 's') { event.preventDefault(); save(); }
  });
  window.addEventListener('beforeunload', (event) => { if (builder.dirty) { event.preventDefault(); event.returnValue = ''; } });
  const message = await load();
  refresh();
  setStatus(message);
}

start();
