// The image picker pop-up: upload to imgbb, reuse a hosted image, take a Dropbox file or a
// direct address, then hand the address to the page that opened it and close.
import { getJson, postForm, postJson, projectPath } from './api.js';
import { el } from './ui.js';
import { copyText, imageTile, plural } from './media_common.js';

const page = document.getElementById('image-picker-page');
const part = (name) => page.querySelector(`[data-picker="${name}"]`);
const project = new URLSearchParams(location.search).get('project') || '';
let chosen = '';

function notice(text, kind = 'info') {
  const box = part('notice');
  box.className = `alert alert-${kind}`;
  box.textContent = text;
  box.hidden = !text;
}

// Records the image in the project's list; a project without a tracking file just skips it.
async function track(source, url, filename) {
  if (!project) return;
  try {
    await postJson(projectPath(project, 'images/track'), { source, url, filename, uploaded_date: new Date().toISOString() });
  } catch { /* the choice itself still stands */ }
}

function choose(url) {
  chosen = url;
  part('preview').src = url;
  part('choice-url').textContent = url;
  part('choice').hidden = false;
  part('use').textContent = window.opener ? 'Use this image' : 'Use this image (copy its address)';
}

function use() {
  if (!chosen) return;
  if (window.opener) {
    window.opener.postMessage({ type: 'orvex:image-selected', url: chosen }, '*');
    window.close();
  } else {
    copyText(chosen);
  }
}

async function upload(form) {
  const file = form.file.files[0];
  if (!file) return;
  const data = new FormData();
  data.append('file', file);
  part('upload-progress').hidden = false;
  notice('');
  try {
    const path = project ? projectPath(project, 'images/upload-local') : '/api/images/upload-imgbb';
    const answer = await postForm(path, data);
    await track('imgbb', answer.url, file.name);
    notice(`${file.name} is on imgbb.`, 'ok');
    choose(answer.url);
  } catch (err) {
    if (String(err.message).startsWith(KEY_MISSING)) askForKey();
    else notice(`The upload failed: ${err.message}`, 'error');
  } finally {
    part('upload-progress').hidden = true;
  }
}

// The server's sentence names its environment and files; here the key box is one step away.
const KEY_MISSING = 'ImgBB API key not configured';

function askForKey() {
  const box = part('key-box');
  box.open = true;
  notice('No imgbb API key is saved yet, so the image was not uploaded. Paste your key in the imgbb API key box below, save it, then upload again.', 'warn');
  box.querySelector('input').focus();
}

async function showHosted() {
  const status = part('hosted-status');
  const grid = part('hosted');
  try {
    const answer = await getJson(project ? projectPath(project, 'images/list') : '/api/images/all');
    grid.replaceChildren(...answer.images.map((image) => imageTile(image,
      el('button', { type: 'button', class: 'btn btn-sm btn-primary', text: 'Choose' }))));
    grid.querySelectorAll('button').forEach((button, i) => button.addEventListener('click', () => choose(answer.images[i].url)));
    status.textContent = answer.images.length ? `${plural(answer.images.length, 'image')}.` : 'No images are recorded yet. Upload one first.';
  } catch (err) {
    status.textContent = project && err.status === 404
      ? 'This project keeps no image list. Upload an image or use an address.'
      : `Could not read the images: ${err.message}`;
  }
}

async function pickDropboxFile(path, name) {
  notice(`Making a lasting address for ${name}…`);
  try {
    const answer = await postJson(projectPath(project, 'dropbox/direct-link'), { path });
    await track('dropbox', answer.url, name);
    notice('');
    choose(answer.url);
  } catch (err) {
    notice(`Could not take ${name} from Dropbox: ${err.message}`, 'error');
  }
}

function crumbs(path) {
  const bar = part('crumbs');
  const root = el('button', { type: 'button', text: 'Dropbox' });
  root.addEventListener('click', () => browse(''));
  bar.replaceChildren(root);
  let sofar = '';
  for (const piece of path.split('/').filter(Boolean)) {
    sofar += `/${piece}`;
    const target = sofar;
    const link = el('button', { type: 'button', text: piece });
    link.addEventListener('click', () => browse(target));
    bar.append(' / ', link);
  }
}

async function browse(path) {
  const status = part('dropbox-status');
  const list = part('entries');
  status.textContent = 'Reading the folder…';
  crumbs(path);
  try {
    const answer = await getJson(projectPath(project, `dropbox/list${path ? `?path=${encodeURIComponent(path)}` : ''}`));
    const rows = path
      ? (answer.entries || []).map((entry) => ({ folder: entry['.tag'] === 'folder', name: entry.name, path: entry.path_display }))
      : (answer.folders || []).map((folder) => ({ folder: true, name: `${folder.name} (${plural(folder.file_count, 'image')})`, path: folder.path }));
    const shown = rows.filter((row) => row.folder || /\.(jpe?g|png|gif|webp|bmp|svg)$/i.test(row.name));
    list.replaceChildren(...shown.map((row) => {
      const button = el('button', { type: 'button', text: `${row.folder ? '📁 ' : ''}${row.name}` });
      button.addEventListener('click', () => (row.folder ? browse(row.path) : pickDropboxFile(row.path, row.name)));
      return el('li', {}, button);
    }));
    status.textContent = shown.length ? 'Open a folder, then choose an image.' : 'No folders or images here.';
  } catch (err) {
    list.replaceChildren();
    status.textContent = err.status === 401
      ? 'This project is not connected to Dropbox. Connect it on the project dashboard first.'
      : `Could not read Dropbox: ${err.message}`;
  }
}

function showTab(name) {
  for (const tab of page.querySelectorAll('[data-tab]')) tab.setAttribute('aria-selected', String(tab.dataset.tab === name));
  for (const panel of page.querySelectorAll('[data-panel]')) panel.hidden = panel.dataset.panel !== name;
  if (name === 'hosted') showHosted();
  if (name === 'dropbox') {
    if (project) browse('');
    else part('dropbox-status').textContent = 'Dropbox images belong to a project: open the picker from a project to use them.';
  }
}

function start() {
  part('project-note').textContent = project ? `Images are recorded for ${project}.` : '';
  for (const tab of page.querySelectorAll('[data-tab]')) tab.addEventListener('click', () => showTab(tab.dataset.tab));
  part('upload-form').addEventListener('submit', (event) => { event.preventDefault(); upload(event.currentTarget); });
  part('address-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    const url = event.currentTarget.url.value.trim();
    await track('linked', url, url.split('/').pop());
    choose(url);
  });
  part('key-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    const form = event.currentTarget;
    const body = new FormData();
    body.append('api_key', form.api_key.value);
    try {
      const answer = await postForm('/save_imgbb_key', body);
      const pending = answer.success && part('upload-form').file.files.length > 0;
      notice(pending ? `${answer.message} Now upload the image again.` : answer.message, answer.success ? 'ok' : 'error');
      if (answer.success) form.reset();
    } catch (err) {
      notice(`The key was not saved: ${err.message}`, 'error');
    }
  });
  part('use').addEventListener('click', use);
  part('copy').addEventListener('click', () => copyText(chosen));
  part('preview').addEventListener('error', () => {
    part('preview').hidden = true;
    notice('The image does not load from this address; check it before you use it.', 'warn');
  });
  part('preview').addEventListener('load', () => { part('preview').hidden = false; });
}

start();
