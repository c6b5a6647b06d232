// The properties panel: the selected module's fields, or the current page's settings.
import { FIELDS, LISTS, LABELS, PALETTE, TAKES_LAYOUT, newModule } from './modules.js';
import { builder, change, edit, el, page, selected, setStatus, workbench, project } from './creator.js';

const $ = (id) => document.getElementById(id);

// ---- image choice through the workbench's picker window

let pickFor = null;  // { module, member, input }

window.addEventListener('message', (event) => {
  if (event.origin !== workbench) return;  // only the workbench's own picker may answer
  const data = event.data;
  if (!data || data.type !== 'orvex:image-selected' || typeof data.url !== 'string' || !pickFor) return;
  const { module, member, input } = pickFor;
  pickFor = null;
  change(() => { module[member] = data.url; });
  if (input && input.isConnected) input.value = data.url;
  setStatus('Image chosen. Save to keep it.', 'ok');
});

function openPicker(module, member, input) {
  pickFor = { module, member, input };
  const url = `${workbench}/image-picker?project=${encodeURIComponent(project || '')}`;
  const win = window.open(url, 'orvex-image-picker', 'width=980,height=720');
  if (!win) setStatus('The image picker window was blocked. Allow pop-ups for this page, or paste an address.', 'error');
}

// ---- controls

function control(target, [member, label, kind, options]) {
  const id = `f-${member}-${Math.random().toString(36).slice(2, 8)}`;
  const value = target[member];
  let input;
  if (kind === 'textarea') {
    input = el('textarea', { id, rows: member === 'content' ? '8' : '4' });
    input.value = value ?? '';
  } else if (kind === 'select') {
    input = el('select', { id }, options.map((o) => {
      const [v, text] = Array.isArray(o) ? o : [o, o];
      return el('option', { value: v, text, selected: String(value) === v });
    }));
  } else if (kind === 'checkbox') {
    input = el('input', { id, type: 'checkbox' });
    input.checked = value === undefined ? member === 'underline' : Boolean(value);
  } else {
    input = el('input', { id, type: kind === 'color' ? 'color' : kind === 'number' ? 'number' : 'text' });
    input.value = value ?? '';
  }
  const read = () => (kind === 'checkbox' ? input.checked : kind === 'number' ? Number(input.value) || 0 : input.value);
  input.addEventListener(kind === 'checkbox' || kind === 'select' || kind === 'color' ? 'change' : 'input',
    () => edit(input, () => { target[member] = read(); }));
  if (kind === 'checkbox') {
    return el('label', { class: 'check', for: id }, [input, document.createTextNode(label)]);
  }
  const parts = [el('label', { for: id, text: label }), input];
  if (kind === 'image') {
    parts[1] = el('div', { class: 'image-field' }, [input,
      el('button', { type: 'button', text: 'Choose…', onclick: () => openPicker(target, member, input) })]);
    input.setAttribute('placeholder', 'https://… or images/picture.jpg');
  }
  return el('div', { class: 'field' }, parts);
}

function listEditor(module) {
  const listForm = LISTS[module.type];
  if (!listForm) return null;
  const [member, heading, fields, make] = listForm;
  const items = Array.isArray(module[member]) ? module[member] : (module[member] = []);
  return el('section', { class: 'list-editor' }, [
    el('h3', { text: heading }),
    ...items.map((item, i) => el('fieldset', {}, [
      el('legend', { text: `${i + 1}` }),
      ...fields.map((f) => control(item, f)),
      el('button', { type: 'button', class: 'danger small', text: 'Remove', onclick: () => change(() => items.splice(i, 1)) }),
    ])),
    el('button', { type: 'button', class: 'small', text: `Add ${heading.toLowerCase().replace(/s$/, '')}`, onclick: () => change(() => items.push(make())) }),
  ]);
}

function rowEditor(module) {
  if (module.type !== 'row') return null;
  const select = el('select', { 'aria-label': 'Module for a new column' }, PALETTE.map(([type, label]) => el('option', { value: type, text: label })));
  return el('section', { class: 'list-editor' }, [
    el('h3', { text: 'Columns' }),
    el('p', { class: 'hint', text: `${(module.children || []).length} column(s). Drag modules into the row on the page, or add one here.` }),
    el('div', { class: 'image-field' }, [select, el('button', { type: 'button', class: 'small', text: 'Add column',
      onclick: () => change(() => { module.children = module.children || []; module.children.push(newModule(select.value)); }) })]),
  ]);
}

function moduleEditor(module) {
  const topLevel = builder.selection.child === undefined;
  return [
    el('h2', { text: `${LABELS[module.type] || module.type} module` }),
    ...(FIELDS[module.type] || []).map((f) => control(module, f)),
    listEditor(module),
    rowEditor(module),
    TAKES_LAYOUT.includes(module.type) ? control(module, ['layoutClass', 'CSS classes (optional)', 'text']) : null,
    topLevel ? control(module, ['showOnAllPages', 'Show on all pages', 'checkbox']) : null,
    el('p', { class: 'hint', text: topLevel ? 'Modules shown on all pages appear on every page of the exported site at their position.' : 'This module is a column of a row.' }),
  ];
}

function pageEditor() {
  const p = page();
  const id = builder.current;
  const slug = control(p, ['slug', 'File name', 'text']);
  const input = slug.querySelector('input');
  const check = () => {
    const v = input.value;
    const bad = v === '' || v === '.' || v === '..' || /[/\\]/.test(v);
    input.setCustomValidity(bad ? 'A file name is one plain name such as about.html, without / or \\.' : '');
    input.reportValidity();
  };
  input.addEventListener('input', check);
  return [
    el('h2', { text: 'Page settings' }),
    el('p', { class: 'hint', text: `Page id: ${id}. Select a module on the page to edit it.` }),
    control(p, ['title', 'Title', 'text']),
    control(p, ['description', 'Description', 'textarea']),
    slug,
    Object.keys(builder.pages).length > 1
      ? el('button', { type: 'button', class: 'danger', text: 'Delete this page', onclick: () => {
        change(() => {
          delete builder.pages[id];
          builder.current = Object.keys(builder.pages)[0];
          builder.selection = null;
        });
        setStatus(`Page "${id}" deleted. Undo brings it back.`);
      } })
      : null,
  ];
}

export function renderPanel() {
  const module = selected();
  if (!module) builder.selection = null;
  $('panel').replaceChildren(...(module ? moduleEditor(module) : pageEditor()).filter(Boolean));
}
