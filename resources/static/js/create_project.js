// The create-project form of the main page: suggests the identifier from the
// name, posts the form as multipart data to /create-project, shows progress
// while the server works, then opens the new project's page or shows why the
// creation failed together with the project's log.

import { ApiError, postForm } from './api.js';
import { renderLogList } from './ui.js';

// Fields the server always needs; every other field left empty is not sent,
// so that the server applies its own default instead of storing "".
const ALWAYS_SENT = new Set(['projectName', 'projectType', 'devProject']);

const TYPE_HINTS = {
  react: 'A Vite app with a ready build.',
  html: 'Plain pages, edited with the page builder.',
  gallery: 'Photo galleries with trips and waypoints.',
  tutorial: 'A step-by-step tutorial built as a node graph.',
};

const form = document.getElementById('create-form');
const field = (name) => form.elements.namedItem(name);
const port = document.getElementById('orvex-shell')?.dataset.port || location.port || '9847';
let identifierEdited = false;

// Same cleaning as the server's naming rule, so the suggestion is what the
// server will keep (it may still add -2, -3 ... when the name is taken).
export function cleanIdentifier(text) {
  return String(text).trim().toLowerCase()
    .replace(/[^\p{L}\p{N}_-]/gu, '-')
    .replace(/-+/g, '-')
    .replace(/^-+|-+$/g, '');
}

function refreshDerived() {
  const id = cleanIdentifier(field('devProject').value);
  document.getElementById('preview-address').textContent = `http://${id || '…'}.localhost:${port}/`;
  field('stagingProject').value = id ? `${id}-staging` : '';
  field('prodProject').value = id ? `${id}-prod` : '';
}

function onNameInput() {
  if (!identifierEdited) field('devProject').value = cleanIdentifier(field('projectName').value);
  refreshDerived();
}

function onIdentifierInput() {
  identifierEdited = field('devProject').value.trim() !== '';
  refreshDerived();
}

function onIdentifierBlur() {
  const input = field('devProject');
  const cleaned = cleanIdentifier(input.value);
  if (cleaned !== input.value) input.value = cleaned;
  refreshDerived();
}

function onTypeChange() {
  document.getElementById('projectType-hint').textContent = TYPE_HINTS[field('projectType').value] || '';
}

function collectForm() {
  const data = new FormData(form);
  for (const [name, value] of [...data.entries()]) {
    if (typeof value === 'string') data.set(name, value.trim());
    if (!ALWAYS_SENT.has(name) && String(value).trim() === '') data.delete(name);
  }
  return data;
}

function validate() {
  const problems = [];
  const name = field('projectName');
  const id = field('devProject');
  if (!name.value.trim()) problems.push([name, 'Give the project a name.']);
  if (!cleanIdentifier(id.value)) problems.push([id, 'Give the project an identifier made of letters or digits.']);
  const host = field('gitlabHost').value.trim();
  if (host && !field('gitlabUser').value.trim()) {
    problems.push([field('gitlabUser'), 'A GitLab user is needed when a GitLab host is set.']);
    document.getElementById('adv-gitlab').open = true;
  }
  for (const input of form.querySelectorAll('input')) input.removeAttribute('aria-invalid');
  for (const [input] of problems) input.setAttribute('aria-invalid', 'true');
  if (problems.length) problems[0][0].focus();
  return problems.map(([, text]) => text);
}

// ---------- progress and results ----------

let timer = null;

function showProgress(on) {
  const overlay = document.getElementById('create-progress');
  const elapsed = document.getElementById('create-progress-elapsed');
  overlay.hidden = !on;
  document.getElementById('create-submit').disabled = on;
  clearInterval(timer);
  if (on) {
    const started = Date.now();
    elapsed.textContent = '0 s';
    timer = setInterval(() => { elapsed.textContent = `${Math.round((Date.now() - started) / 1000)} s`; }, 1000);
  }
}

function showError(message, body) {
  const box = document.getElementById('create-error');
  document.getElementById('create-error-text').textContent = message;
  box.hidden = false;
  const logs = body && Array.isArray(body.logs) ? body.logs : [];
  const card = document.getElementById('create-log-card');
  card.hidden = logs.length === 0;
  if (logs.length) {
    renderLogList(document.getElementById('create-log'), logs);
    const id = body.dev_project && body.dev_project !== 'unknown' ? body.dev_project : '';
    document.getElementById('create-log-project').textContent = id ? `Project ${id}` : '';
  }
  box.scrollIntoView({ behavior: 'smooth', block: 'start' });
}

function clearError() {
  document.getElementById('create-error').hidden = true;
  document.getElementById('create-log-card').hidden = true;
}

async function onSubmit(event) {
  event.preventDefault();
  clearError();
  onIdentifierBlur();
  const problems = validate();
  if (problems.length) {
    showError(problems.join('\n'), null);
    return;
  }
  document.getElementById('create-progress-title').textContent =
    `Creating ${field('projectName').value.trim() || 'your project'}…`;
  showProgress(true);
  try {
    const answer = await postForm('/create-project', collectForm());
    document.getElementById('create-progress-text').textContent = 'Done. Opening the project…';
    location.assign(answer.dashboard_url || `/project/${encodeURIComponent(answer.dev_project)}`);
  } catch (err) {
    showProgress(false);
    const body = err instanceof ApiError ? err.body : null;
    showError(err.message || 'Unknown error', body);
  }
}

form.addEventListener('submit', onSubmit);
field('projectName').addEventListener('input', onNameInput);
field('devProject').addEventListener('input', onIdentifierInput);
field('devProject').addEventListener('blur', onIdentifierBlur);
field('projectType').addEventListener('change', onTypeChange);
onTypeChange();
refreshDerived();
