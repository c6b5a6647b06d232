// The galleries page: one card per gallery project, newest first, with its
// thumbnail, trip title and the links to its three views, its editor and its
// standalone export.

import { getJson } from './api.js';
import { el } from './ui.js';

const VIEWS = [['timeline', 'Timeline'], ['mystery', 'Mystery'], ['grid', 'Grid']];

// A thumbnail's local path is relative to the gallery's own site.
function thumbnail(gallery) {
  const url = gallery.thumbnail_url || '';
  if (!url) return '';
  if (/^(https?:|data:)/.test(url)) return url;
  return new URL(url, gallery.preview_urls.timeline.replace(/timeline\/$/, '')).href;
}

function card(gallery) {
  const thumb = el('div', { class: 'gallery-thumb', role: 'img', 'aria-label': `Cover of ${gallery.dev_project}` });
  const image = thumbnail(gallery);
  if (image) thumb.style.backgroundImage = `url("${image.replace(/"/g, '%22')}")`;
  const photos = `${gallery.photos_count} ${gallery.photos_count === 1 ? 'photo' : 'photos'}`;
  const links = el('div', { class: 'links' });
  for (const [key, label] of VIEWS) {
    links.append(el('a', { class: 'btn btn-sm', href: gallery.preview_urls[key], target: '_blank', rel: 'noopener', text: label }));
  }
  links.append(
    el('a', { class: 'btn btn-sm btn-primary', href: gallery.edit_url, target: '_blank', rel: 'noopener', text: 'Edit' }),
    el('a', { class: 'btn btn-sm', href: gallery.export_urls.grid, target: '_blank', rel: 'noopener', text: 'Export grid page',
      title: 'Downloads the grid view as one HTML file that opens without the workbench' }),
  );
  return el('article', { class: 'gallery-card', 'data-project': gallery.dev_project },
    thumb,
    el('div', { class: 'card-body' },
      el('h2', { text: gallery.trip_title || gallery.dev_project }),
      gallery.trip_subtitle ? el('p', { class: 'muted', text: gallery.trip_subtitle }) : null,
      el('p', { class: 'muted' }, `${gallery.dev_project} · ${photos}`, ' ',
        gallery.dropbox_connected ? el('span', { class: 'badge badge-ok', text: 'Dropbox' }) : null),
      links));
}

async function main() {
  const status = document.getElementById('galleries-status');
  const content = document.getElementById('galleries-content');
  try {
    const answer = await getJson('/api/gallery-index');
    content.replaceChildren(...answer.galleries.map(card));
    if (answer.total) {
      status.textContent = `${answer.total} ${answer.total === 1 ? 'gallery' : 'galleries'}.`;
    } else {
      status.replaceChildren('No gallery projects yet. ', el('a', { href: '/', text: 'Create one' }),
        ' with the gallery starter.');
    }
  } catch (error) {
    status.className = 'alert alert-error';
    status.textContent = `The galleries could not be loaded: ${error.message}`;
  }
}

main();
