// The hosted-image gallery: every tracked image of every project, filtered by source and
// by text, with its address one click from the clipboard.
import { getJson } from './api.js';
import { el } from './ui.js';
import { copyText, imageTile, plural } from './media_common.js';

const page = document.getElementById('imgbb-gallery-page');
const part = (name) => page.querySelector(`[data-gallery="${name}"]`);
let images = [];

function render() {
  const needle = part('search').value.trim().toLowerCase();
  const shown = images.filter((image) => !needle ||
    `${image.filename ?? ''} ${image.url}`.toLowerCase().includes(needle));
  part('grid').replaceChildren(...shown.map((image) => {
    const copy = el('button', { type: 'button', class: 'btn btn-sm', text: 'Copy address' });
    copy.addEventListener('click', () => copyText(image.url));
    const open = el('a', { class: 'btn btn-sm btn-ghost', href: image.url, target: '_blank', rel: 'noopener', text: 'Open' });
    return imageTile(image, copy, open);
  }));
  const filtered = Boolean(part('source').value);
  part('empty').hidden = images.length > 0 || filtered;
  if (!images.length) part('count').textContent = filtered ? 'No images from this source.' : '';
  else part('count').textContent = shown.length === images.length ? plural(images.length, 'image') : `${shown.length} of ${plural(images.length, 'image')}`;
}

async function load() {
  const source = part('source').value;
  part('count').textContent = 'Reading…';
  try {
    const answer = await getJson(`/api/images/all${source ? `?source=${encodeURIComponent(source)}` : ''}`);
    images = answer.images || [];
    render();
  } catch (err) {
    images = [];
    part('grid').replaceChildren(el('div', { class: 'alert alert-error', text: `Could not read the images: ${err.message}` }));
    part('count').textContent = '';
  }
}

part('source').addEventListener('change', load);
part('search').addEventListener('input', render);
load();
