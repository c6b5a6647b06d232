// Shared helpers of the admin panels. A panel lives inside a project's page: the project
// folder's home page, which the workbench shows at /files/<dev_project>/index.html, or a
// page on the project's preview host (<dev_project>.localhost:<port>). /api/ reaches the
// workbench from both.

// The project the page belongs to: the preview host's name, or the folder under /files/
// on the workbench's own address; empty elsewhere.
export function projectId() {
  const match = /^([a-z0-9-]+)\.localhost$/.exec(window.location.hostname);
  if (match) return match[1];
  const parts = window.location.pathname.split('/');
  if (parts[1] !== 'files' || parts.length < 4) return '';
  const folder = decodeURIComponent(parts[2]);
  return folder.endsWith('_trip') ? folder.slice(0, -'_trip'.length) : folder;
}

export function projectApi(path) {
  return `/api/project/${encodeURIComponent(projectId())}/${path}`;
}

// Calls the API and answers its JSON; every failure becomes an Error whose message is a
// sentence that can be shown as it is.
export async function api(path, { method = 'GET', json } = {}) {
  const init = { method, headers: { Accept: 'application/json' } };
  if (json !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(json);
  }
  let response;
  try {
    response = await fetch(path, init);
  } catch {
    throw new Error('The workbench did not answer. Is ORVEX still running?');
  }
  let body = null;
  try { body = await response.json(); } catch { /* not JSON */ }
  if (!response.ok || body?.success === false) {
    const why = body?.error || (typeof body?.detail === 'string' ? body.detail : '') || `status ${response.status}`;
    const error = new Error(`${why.replace(/\.$/, '')}.`);
    error.status = response.status;
    error.known = typeof body?.error === 'string';  // the endpoint itself refused
    throw error;
  }
  return body;
}

export function el(tag, attrs = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs)) {
    if (key === 'text') node.textContent = value;
    else if (value !== undefined && value !== null && value !== false) node.setAttribute(key, value === true ? '' : value);
  }
  for (const child of children.flat()) node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  return node;
}

// Shows a line of status: kind is 'busy', 'ok', 'error' or '' (plain).
export function setStatus(node, text, kind = '') {
  node.textContent = text;
  node.className = `oap-status${kind ? ` oap-${kind}` : ''}`;
}

// The panel's root element and its status line; null (with a message) off a preview host.
export function panelRoot(id) {
  const root = document.getElementById(`${id}-admin-panel`);
  if (!root) return null;
  const status = root.querySelector('.oap-status');
  if (!projectId()) {
    setStatus(status, "Open this page from its project's dashboard (\"Open the page they are on\") to use the panel.", 'error');
    return null;
  }
  return { root, status };
}

export function formatBytes(bytes) {
  const units = ['B', 'KB', 'MB', 'GB', 'TB'];
  let value = Number(bytes) || 0;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) { value /= 1024; unit += 1; }
  return `${value.toFixed(unit ? 1 : 0)} ${units[unit]}`;
}
