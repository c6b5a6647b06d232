// Small DOM helpers shared by the page scripts. Text from the server is only
// ever put into the page through textContent, never as HTML.

export function el(tag, attrs = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs)) {
    if (value === undefined || value === null || value === false) continue;
    if (key === 'class') node.className = value;
    else if (key === 'text') node.textContent = value;
    else node.setAttribute(key, value === true ? '' : value);
  }
  for (const child of children) {
    if (child === null || child === undefined) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

// Toasts share one region: newest on top, at most three, each with a close
// button. The region sits on the side of the window away from the control
// that was last pressed, so a message never covers the buttons it answers.
const MAX_TOASTS = 3;
let lastPointerX = null;
let lastPointerY = null;
document.addEventListener('pointerdown', (event) => { lastPointerX = event.clientX; lastPointerY = event.clientY; }, true);

function placeRegion(box) {
  const focused = document.activeElement;
  let x = lastPointerX;
  let y = lastPointerY;
  if (focused && focused !== document.body && focused.getBoundingClientRect) {
    const rect = focused.getBoundingClientRect();
    if (rect.width) { x = rect.left + rect.width / 2; y = rect.top + rect.height / 2; }
  }
  // A narrow window has no free side: the region moves to the other end of it.
  const narrow = window.innerWidth <= 900;
  box.classList.toggle('toasts-left', !narrow && x !== null && x > window.innerWidth / 2);
  box.classList.toggle('toasts-top', narrow && y !== null && y > window.innerHeight / 2);
}

export function toast(message, kind = 'info', ms = 4500) {
  const box = document.getElementById('toasts');
  if (!box) return;
  placeRegion(box);
  const close = el('button', { type: 'button', class: 'toast-close', 'aria-label': 'Dismiss this message', text: '\u00d7' });
  const item = el('div', { class: `toast toast-${kind}`, role: kind === 'error' ? 'alert' : 'status' },
    el('span', { class: 'toast-text', text: message }), close);
  close.addEventListener('click', () => item.remove());
  box.prepend(item);
  while (box.children.length > MAX_TOASTS) box.lastElementChild.remove();
  setTimeout(() => item.remove(), kind === 'error' ? ms * 2 : ms);
}

// Disables a button while `work` runs and shows a small spinner in it.
export async function withBusy(button, work) {
  if (!button) return work();
  const previous = button.disabled;
  button.disabled = true;
  button.setAttribute('aria-busy', 'true');
  const spinner = el('span', { class: 'spinner spinner-sm', 'aria-hidden': 'true' });
  if (button.classList.contains('btn-primary') || button.classList.contains('btn-danger')) button.prepend(spinner);
  try {
    return await work();
  } finally {
    spinner.remove();
    button.disabled = previous;
    button.removeAttribute('aria-busy');
  }
}

// A log list (message, status, timestamp) as the same markup the server renders.
export function renderLogList(list, entries) {
  list.replaceChildren();
  for (const entry of entries || []) {
    const status = String(entry.status ?? 'info');
    list.append(el('li', {},
      el('time', { text: shortTime(entry.timestamp), title: entry.timestamp ?? '' }),
      el('span', { class: `level level-${status}`, text: status }),
      el('span', { class: 'msg', text: String(entry.message ?? '').trim() })));
  }
}

// "2024-05-01T14:03:22.123456" -> "2024-05-01 14:03:22"; seconds since the
// epoch (as the registry keeps `last_modified`) get the same local form.
export function shortTime(value) {
  if (value === undefined || value === null || value === '') return '';
  const text = String(value).trim();
  if (/^\d+(\.\d+)?$/.test(text)) {
    const d = new Date(Number(text) * 1000);
    const pad = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ` +
      `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
  }
  return text.replace('T', ' ').replace(/\.\d+$/, '');
}

// Rewrites the ISO times rendered by the server into the short form.
export function tidyTimes(root = document) {
  for (const node of root.querySelectorAll('time[data-iso]')) {
    const iso = node.getAttribute('datetime') || node.textContent;
    const short = shortTime(iso);
    node.title = short;
    node.textContent = node.getAttribute('data-iso') === 'date' ? short.slice(0, 10) : short;
  }
}

// A message that must outlive the reload an action ends with: kept for the
// next page of this tab and shown there once.
const FLASH_KEY = 'orvex-flash';

export function flashAfterReload(message, kind = 'ok') {
  try { sessionStorage.setItem(FLASH_KEY, JSON.stringify({ message, kind })); } catch { /* shown once already */ }
}

export function showFlash() {
  let flash = null;
  try {
    flash = JSON.parse(sessionStorage.getItem(FLASH_KEY) || 'null');
    sessionStorage.removeItem(FLASH_KEY);
  } catch { /* nothing kept */ }
  if (flash && flash.message) toast(String(flash.message), flash.kind === 'error' ? 'error' : 'ok', 7000);
}
