// Palette editor: one colour picker per variable of the workbench's palette. Changes
// apply to this page at once; saving writes the palette stylesheet that every page loads
// (the previous one becomes the backup), and "Restore previous" puts the backup back.

import { getJson, postJson } from './api.js';
import { el, toast, withBusy } from './ui.js';

export const GROUPS = [
  ['Surfaces', [['--bg', 'Page background'], ['--surface', 'Cards'], ['--surface-2', 'Raised areas'],
    ['--border', 'Borders'], ['--border-strong', 'Strong borders']]],
  ['Text', [['--text', 'Text'], ['--text-muted', 'Muted text']]],
  ['Brand', [['--primary', 'Primary'], ['--primary-hover', 'Primary, hovered'], ['--primary-soft', 'Primary, soft']]],
  ['States', [['--ok', 'Success'], ['--ok-soft', 'Success, soft'], ['--warn', 'Warning'], ['--warn-soft', 'Warning, soft'],
    ['--danger', 'Danger'], ['--danger-hover', 'Danger, hovered'], ['--danger-soft', 'Danger, soft'],
    ['--info', 'Information'], ['--info-soft', 'Information, soft']]],
  ['Sidebar', [['--sidebar', 'Sidebar'], ['--sidebar-text', 'Sidebar text'], ['--sidebar-active', 'Sidebar, active']]],
];
const VARIABLES = GROUPS.flatMap(([, vars]) => vars.map(([name]) => name));
const root = document.documentElement;
const $ = (id) => document.getElementById(id);
let saved = {};

// Any CSS colour as #rrggbb, as colour inputs need it.
export function toHex(colour) {
  const probe = el('span', { style: `color: ${colour}` });
  document.body.append(probe);
  const rgb = getComputedStyle(probe).color.match(/\d+(\.\d+)?/g) || ['0', '0', '0'];
  probe.remove();
  return `#${rgb.slice(0, 3).map((n) => Math.round(Number(n)).toString(16).padStart(2, '0')).join('')}`;
}

export function paletteCss(values) {
  const lines = VARIABLES.map((name) => `  ${name}: ${values[name]};`);
  return `/* ORVEX colour palette, written by the palette editor. */\n:root {\n${lines.join('\n')}\n}\n`;
}

function status(text, kind = '') {
  $('palette-status').textContent = text;
  $('palette-status').className = `palette-status${kind ? ` ${kind}` : ''}`;
}

// The colours in effect from the stylesheets alone (no unsaved edits).
function effectiveColours() {
  for (const name of VARIABLES) root.style.removeProperty(name);
  const style = getComputedStyle(root);
  return Object.fromEntries(VARIABLES.map((name) => [name, toHex(style.getPropertyValue(name).trim() || '#000')]));
}

function current() {
  return Object.fromEntries([...document.querySelectorAll('.swatch')].map((s) => [s.dataset.name, s.querySelector('[type=color]').value]));
}

function showChanges() {
  let changed = 0;
  for (const swatch of document.querySelectorAll('.swatch')) {
    const differs = swatch.querySelector('[type=color]').value !== saved[swatch.dataset.name];
    swatch.classList.toggle('changed', differs);
    changed += differs ? 1 : 0;
  }
  $('palette-changes').textContent = changed ? `${changed} unsaved change${changed > 1 ? 's' : ''}` : 'No unsaved changes';
}

function setColour(name, value) {
  const swatch = document.querySelector(`.swatch[data-name="${name}"]`);
  swatch.querySelector('[type=color]').value = value;
  swatch.querySelector('[type=text]').value = value;
  root.style.setProperty(name, value);
}

function swatch([name, label]) {
  const id = `colour${name}`;
  const picker = el('input', { type: 'color', id, 'aria-label': label });
  const text = el('input', { type: 'text', spellcheck: 'false', 'aria-label': `${label} as hex`, maxlength: '7' });
  picker.addEventListener('input', () => { setColour(name, picker.value); showChanges(); });
  text.addEventListener('change', () => {
    if (/^#[0-9a-f]{6}$/i.test(text.value.trim())) setColour(name, text.value.trim().toLowerCase());
    else { text.value = picker.value; status('Colours are written as # and six hex digits, for example #4f46e5.', 'error'); }
    showChanges();
  });
  return el('div', { class: 'swatch', 'data-name': name }, picker, el('label', { for: id, text: label }), text);
}

function fill(values) {
  for (const name of VARIABLES) setColour(name, values[name]);
  showChanges();
}

function describe(exists, modified) {
  return exists ? `saved ${modified ? new Date(modified).toLocaleString() : ''}`.trim() : 'none yet';
}

async function showInfo() {
  const info = await getJson('/palette-info');
  $('info-current').textContent = describe(info.current_exists, info.current_modified);
  $('info-backup').textContent = describe(info.backup_exists, info.backup_modified);
  $('palette-restore').disabled = !info.backup_exists;
}

// Reloads the palette stylesheet every page links, then takes its colours as saved.
async function reloadSaved() {
  const link = document.querySelector('link[href^="/palette.css"]');
  if (link) {
    const fresh = link.cloneNode();
    fresh.href = `/palette.css?t=${Date.now()}`;
    await new Promise((done) => { fresh.onload = done; fresh.onerror = done; link.after(fresh); });
    link.remove();
  }
  saved = effectiveColours();
  fill(saved);
}

async function save() {
  try {
    const answer = await postJson('/update-palette', { css: paletteCss(current()), filename: 'orvex-complete-palette.css' });
    await reloadSaved();
    await showInfo();
    status(`Palette saved at ${new Date(answer.timestamp).toLocaleTimeString()}. Every page now uses it.`, 'ok');
    toast('Palette saved', 'ok');
  } catch (error) {
    const sentence = /[.!?]$/.test(error.message) ? error.message : `${error.message}.`;
    status(`The palette was not saved: ${sentence}${error.status === 500 ? ` ${WHERE_SAVED}` : ''}`, 'error');
  }
}

// A palette that cannot be written is almost always a workbench started elsewhere than
// in its code root, so the message says where the file goes.
const WHERE_SAVED = 'ORVEX keeps the palette in static/css of the folder it was started in; ' +
  'start it from its code root (make run does), which holds that folder.';

async function restore() {
  try {
    await postJson('/restore-palette', {});
    await reloadSaved();
    await showInfo();
    status('The previous palette is back.', 'ok');
    toast('Palette restored', 'ok');
  } catch (error) {
    status(`The palette was not restored: ${error.message}`, 'error');
  }
}

function builtIn() {
  const link = document.querySelector('link[href^="/palette.css"]');
  if (link) link.disabled = true;
  const defaults = effectiveColours();
  if (link) link.disabled = false;
  fill(defaults);
  status('Built-in colours shown. Save to keep them.');
}

async function init() {
  $('palette-groups').replaceChildren(...GROUPS.map(([title, vars]) =>
    el('section', { class: 'palette-group' }, el('h3', { text: title }), el('div', { class: 'palette-swatches' }, ...vars.map(swatch)))));
  saved = effectiveColours();
  fill(saved);
  $('palette-save').addEventListener('click', (e) => withBusy(e.currentTarget, save));
  $('palette-restore').addEventListener('click', (e) => withBusy(e.currentTarget, restore));
  $('palette-defaults').addEventListener('click', builtIn);
  try {
    await showInfo();
    status('Pick colours on the left; the page follows at once.');
  } catch (error) {
    status(`The saved palette could not be read: ${error.message}`, 'error');
  }
}

init();
