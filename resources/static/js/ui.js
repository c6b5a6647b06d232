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

export function toast(message, kind = 'info', ms = 4500) {
  const box = document.getElementById('toasts');
  if (!box) return;
  const item = el('div', { class: `toast toast-${kind}`, role: kind === 'error' ? 'alert' : 'status', text: message });
  box.append(item);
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
