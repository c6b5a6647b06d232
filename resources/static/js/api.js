// One way for every page to call the JSON API: fetch, read the answer, and turn
// every kind of failure into an ApiError whose message can be shown as it is.

export class ApiError extends Error {
  constructor(message, { status = 0, body = null, network = false } = {}) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.body = body;
    this.network = network;
  }
}

// The server answers errors in three shapes: {"detail": text} for request-ending
// errors (a validation error may carry a list there), {"success": false,
// "error": text} for refusals, and result records with an `errors` list.
export function errorText(body, response) {
  if (body && typeof body === 'object') {
    if (typeof body.detail === 'string' && body.detail) return body.detail;
    if (Array.isArray(body.detail)) return body.detail.map(describeDetail).join('; ');
    if (typeof body.error === 'string' && body.error) return body.error;
    if (Array.isArray(body.errors) && body.errors.length) return body.errors.join(', ');
    if (typeof body.message === 'string' && body.message) return body.message;
  }
  if (typeof body === 'string' && body.trim()) return body.trim().slice(0, 500);
  if (response) return `Request failed: ${response.status} ${response.statusText}`.trim();
  return 'Request failed';
}

function describeDetail(item) {
  if (item && typeof item === 'object') {
    const where = Array.isArray(item.loc) ? item.loc.join('.') : '';
    return where ? `${where}: ${item.msg ?? ''}` : (item.msg ?? JSON.stringify(item));
  }
  return String(item);
}

async function readBody(response) {
  const text = await response.text();
  if (!text) return null;
  const type = response.headers.get('content-type') || '';
  if (type.includes('json') || /^[\s]*[{[]/.test(text)) {
    try { return JSON.parse(text); } catch { /* fall through to the text */ }
  }
  return text;
}

// request(path, {method, json, form}) -> parsed JSON answer.
// `json` is sent as application/json, `form` (FormData) as multipart.
// An answer with a failure status, or with `success: false`, throws ApiError.
export async function request(path, { method = 'GET', json, form, signal } = {}) {
  const init = { method, headers: { Accept: 'application/json' }, signal };
  if (json !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(json);
  } else if (form !== undefined) {
    init.body = form;
  }
  let response;
  try {
    response = await fetch(path, init);
  } catch (err) {
    if (err && err.name === 'AbortError') throw err;
    throw new ApiError('ORVEX is not answering. Is the server still running?', { network: true });
  }
  const body = await readBody(response);
  if (!response.ok || (body && typeof body === 'object' && body.success === false)) {
    throw new ApiError(errorText(body, response), { status: response.status, body });
  }
  return body;
}

export const getJson = (path, options = {}) => request(path, { ...options, method: 'GET' });
export const postJson = (path, json, options = {}) => request(path, { ...options, method: 'POST', json });
export const postForm = (path, form, options = {}) => request(path, { ...options, method: 'POST', form });
export const del = (path, options = {}) => request(path, { ...options, method: 'DELETE' });

// Builds "/api/project/<id>/<action>" with the identifier safely encoded.
export function projectPath(devProject, suffix = '') {
  return `/api/project/${encodeURIComponent(devProject)}${suffix ? `/${suffix}` : ''}`;
}
