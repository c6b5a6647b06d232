// The tutorial builder: the node tree, the canvas over the background, and a panel to
// edit one node and its connections. Single changes go through the node endpoints; new
// and deleted nodes save the whole tutorial.
import { CONNECTION_TYPES, freeSpot, legend, renderCanvas } from './canvas.js';
import { backgroundPanel } from './background.js';

const T = window.OrvexTutorial;
const el = T.el;
const NODE_TYPES = ['infos', 'groupers', 'rest_stops'];

const host = location.hostname;
const project = T.project() && T.project() !== 'CURRENT_PROJECT' ? T.project()
  : (host.endsWith('.localhost') ? host.slice(0, -'.localhost'.length) : '');
const base = `/api/tutorial/${encodeURIComponent(project)}`;
const state = { data: null, selectedId: null };
let view;
let currentRoom = null;  // the canvas as drawn, measured to place new stations
let statusLine;

export function setStatus(message, kind = 'info', extra = null) {
  statusLine.className = `tb-status tb-status--${kind}`;
  statusLine.replaceChildren(message, ...(extra ? [' ', extra] : []));
}

export async function call(method, path, body, { form = false } = {}) {
  let response;
  try {
    response = await fetch(base + path, form ? { method, body } : {
      method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body),
    });
  } catch {
    throw Object.assign(new Error('The workbench did not answer. Is it still running?'), { status: 0 });
  }
  const json = await response.json().catch(() => ({}));
  if (!response.ok || json.success === false) {
    let text = json.error || (typeof json.detail === 'string' ? json.detail : '') || `The server answered ${response.status}`;
    if (!/[.!?]$/.test(text)) text += '.';
    throw Object.assign(new Error(text), { status: response.status });
  }
  return json;
}

// ---- loading and whole saves

export async function reload(message) {
  const answer = await call('GET', '/data');
  state.data = answer.data;
  render();
  if (message) setStatus(message, 'ok');
}

async function saveWhole(message) {
  setStatus('Saving…', 'busy');
  state.data.last_modified = new Date().toISOString().slice(0, 19);
  try {
    await call('POST', '/save', state.data);
    try { localStorage.setItem(`orvex-tutorial:${project}`, JSON.stringify(state.data)); } catch { /* private mode */ }
    await call('PUT', '/content/save', { content: state.data });
    await reload(message);
  } catch (error) {
    setStatus(`Could not save: ${error.message}`, 'error');
  }
}

function uniqueId(title) {
  const stem = (title.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '') || 'node').slice(0, 24);
  let id = stem; let n = 2;
  while (T.find(state.data, id)) { id = `${stem}-${n}`; n += 1; }
  return id;
}

function addNode(type, parentId) {
  const title = `New ${T.kind({ type }).label.toLowerCase()}`;
  const parent = parentId ? T.find(state.data, parentId).node : null;
  const list = parent ? (parent.children = parent.children || []) : (state.data.nodes = state.data.nodes || []);
  const node = { id: uniqueId(title), type, title, content: { text: '', backNotes: '' }, media: null,
    position: parent ? { x: 0, y: 0 } : freeSpot(state.data, currentRoom, type), order: list.length + 1, connections: [], children: [] };
  list.push(node);
  state.selectedId = node.id;
  saveWhole(`Added "${title}". Give it a title and text on the right.`);
}

function deleteNode(id) {
  const hit = T.find(state.data, id);
  if (!hit || !confirm(`Delete "${hit.node.title || id}" and everything inside it?`)) return;
  const list = hit.parent ? hit.parent.children : state.data.nodes;
  list.splice(list.indexOf(hit.node), 1);
  T.flatten(state.data).forEach(({ node }) => {
    if (Array.isArray(node.connections)) node.connections = node.connections.filter((c) => T.find(state.data, c.node_id));
  });
  state.selectedId = null;
  saveWhole(`Deleted "${hit.node.title || id}".`);
}

// ---- single-node changes

async function updateNode(node, updates, message) {
  setStatus('Saving…', 'busy');
  try {
    const answer = await call('PUT', `/nodes/${encodeURIComponent(node.id)}`, { updates });
    Object.assign(node, answer.node);
    render();
    setStatus(message, 'ok');
  } catch (error) {
    setStatus(`Could not save: ${error.message}`, 'error');
  }
}

async function run(action, message) {
  setStatus('Saving…', 'busy');
  try {
    await action();
    await reload(message);
  } catch (error) {
    setStatus(`Could not save: ${error.message}`, 'error');
  }
}

// ---- panels

function tree() {
  const item = (node) => el('li', {}, [
    el('button', {
      type: 'button', class: `tb-tree__node${node.id === state.selectedId ? ' tb-tree__node--selected' : ''}`, 'data-node': node.id,
      onclick: () => select(node.id),
    }, [T.badge(node), ` ${node.title || node.id}`]),
    T.children(node).length ? el('ul', {}, T.children(node).map(item)) : null,
  ]);
  const nodes = T.topNodes(state.data);
  return el('aside', { class: 'tb-panel tb-tree' }, [
    el('h2', { text: 'Nodes' }),
    el('div', { class: 'tb-add' }, NODE_TYPES.map((type) => el('button', {
      type: 'button', class: 'tk-button', text: `+ ${T.kind({ type }).label}`, onclick: () => addNode(type, null),
    }))),
    nodes.length ? el('ul', {}, nodes.map(item)) : el('p', { class: 'tk-muted', text: 'No nodes yet: add the first one above.' }),
  ]);
}

function field(label, input) {
  return el('label', { class: 'tb-field' }, [el('span', { text: label }), input]);
}

function connections(node) {
  const others = T.flatten(state.data).map((e) => e.node).filter((n) => n.id !== node.id);
  const target = el('select', { 'aria-label': 'Connect to' }, others.map((n) => el('option', { value: n.id, text: n.title || n.id })));
  const type = el('select', { 'aria-label': 'Connection type' }, Object.entries(CONNECTION_TYPES).map(([v, s]) => el('option', { value: v, text: s.label })));
  const list = (node.connections || []).map((c) => {
    const hit = T.find(state.data, c.node_id);
    return el('li', { 'data-connection': c.node_id }, [
      el('i', { class: 'tb-swatch', style: `background:${(CONNECTION_TYPES[c.type] || CONNECTION_TYPES.related).color}` }),
      `${(CONNECTION_TYPES[c.type] || { label: c.type }).label} ${hit ? hit.node.title || c.node_id : c.node_id}`,
      el('button', { type: 'button', class: 'tk-button tb-small', text: 'Remove', onclick: () => run(
        () => call('DELETE', `/nodes/${encodeURIComponent(node.id)}/connections/${encodeURIComponent(c.node_id)}`),
        'Connection removed.') }),
    ]);
  });
  return el('section', { class: 'tb-connections' }, [
    el('h3', { text: 'Connections' }),
    list.length ? el('ul', {}, list) : el('p', { class: 'tk-muted', text: 'No connections from this node yet.' }),
    others.length ? el('div', { class: 'tb-row' }, [target, type, el('button', {
      type: 'button', class: 'tk-button', text: 'Connect', onclick: () => {
        if ((node.connections || []).some((c) => c.node_id === target.value)) {
          setStatus('This node is already connected to that one. Remove the connection first to change its type.', 'error');
          return;
        }
        run(() => call('POST', `/nodes/${encodeURIComponent(node.id)}/connections`, { target_node_id: target.value, type: type.value }),
          'Connection added.');
      },
    })]) : null,
  ]);
}

function editor() {
  const hit = state.selectedId ? T.find(state.data, state.selectedId) : null;
  if (!hit) {
    return el('aside', { class: 'tb-panel tb-editor' }, [el('h2', { text: 'Node' }),
      el('p', { class: 'tk-muted', text: 'Select a node in the tree or on the canvas to edit it. Drag nodes on the canvas to place them.' })]);
  }
  const node = hit.node;
  const content = node.content && typeof node.content === 'object' ? node.content : { text: T.text(node) };
  const title = el('input', { type: 'text', value: node.title || '', name: 'title' });
  const text = el('textarea', { name: 'text', rows: 6 }); text.value = content.text || '';
  const notes = el('textarea', { name: 'backNotes', rows: 3 }); notes.value = content.backNotes || '';
  const media = el('input', { type: 'text', name: 'media', placeholder: 'https://… (optional image)', value: T.mediaUrl(node, location.href) ? (typeof node.media === 'string' ? node.media : node.media.url) : '' });
  const kind = el('select', { name: 'type', 'aria-label': 'Node type' }, NODE_TYPES.map((t) => el('option', { value: t, text: T.kind({ type: t }).label, selected: t === node.type })));
  kind.addEventListener('change', () => run(() => call('PUT', `/nodes/${encodeURIComponent(node.id)}/convert`, { type: kind.value }),
    `Now a ${T.kind({ type: kind.value }).label.toLowerCase()}.`));
  const form = el('form', { class: 'tb-form', onsubmit: (event) => {
    event.preventDefault();
    updateNode(node, { title: title.value, content: { ...content, text: text.value, backNotes: notes.value }, media: media.value || null },
      `Saved "${title.value || node.id}".`);
  } }, [
    field('Type', kind), field('Title', title), field('Text', text), field('Back notes', notes), field('Image address', media),
    el('div', { class: 'tb-row' }, [
      el('button', { type: 'submit', class: 'tk-button tk-button--primary', text: 'Save node' }),
      el('button', { type: 'button', class: 'tk-button', text: '+ Child', onclick: () => addNode('infos', node.id) }),
      el('button', { type: 'button', class: 'tk-button tb-danger', text: 'Delete', onclick: () => deleteNode(node.id) }),
    ]),
  ]);
  return el('aside', { class: 'tb-panel tb-editor' }, [el('h2', { text: node.title || node.id }), T.badge(node), form, connections(node)]);
}

function backgroundUrl() {
  const bg = (state.data.project || {}).background;
  return bg && bg.type && bg.type !== 'none' && bg.url ? new URL(bg.url, new URL('../', location.href)).href : '';
}

function select(id) {
  state.selectedId = id;
  render();
}

function render() {
  const { room, redraw } = renderCanvas(state.data, {
    selectedId: state.selectedId, background: backgroundUrl(), onSelect: select,
    onMove: (node, position) => updateNode(node, { position }, `Moved "${node.title || node.id}".`),
  });
  currentRoom = room;
  window.onresize = redraw;
  view.replaceChildren(
    tree(),
    el('section', { class: 'tb-center' }, [room, legend(), backgroundPanel(state.data)]),
    editor(),
  );
}

async function start() {
  const main = document.getElementById('view');
  statusLine = el('p', { class: 'tb-status', role: 'status', 'aria-live': 'polite', text: 'Loading the tutorial…' });
  view = el('div', { class: 'tb-layout' });
  const head = el('div', { class: 'tb-head' }, [
    el('div', {}, [el('h1', { text: 'Tutorial builder' }),
      el('p', { class: 'tk-muted', text: 'Add nodes, place them on the canvas, connect them, and give the room a background.' })]),
    el('a', { class: 'tk-button', href: '../location/white-room.html', text: 'View the white room' }),
  ]);
  T.bar(null, 'builder');
  main.replaceChildren(head, statusLine, view);
  if (!project) { setStatus('Open the builder on the project\'s preview address to edit it.', 'error'); return; }
  try {
    await reload();
    T.bar(state.data, 'builder');
    setStatus(`Loaded ${T.flatten(state.data).length} nodes. Changes are saved as you make them.`);
  } catch (error) {
    setStatus(`Could not load the tutorial: ${error.message}`, 'error');
  }
}

start();
