// Generating a gallery from Dropbox replaces the whole gallery record. Before that the
// Dropbox panel asks, naming what the user would lose, and afterwards it offers to take the
// generation back from the time-machine snapshot the server took first.
import { getJson, postJson } from './api.js';
import { el } from './ui.js';
import { plural } from './media_common.js';

const list = (value) => (Array.isArray(value) ? value : []);
const filled = (value) => typeof value === 'string' && value.trim() !== '';

function waypointCount(record) {
  // The top-level sub-points mirror the trip's; count them once.
  const trip = list(record.trip?.['sub-points']).length || list(record['sub-points']).length;
  return list(record.photos).reduce((sum, photo) => sum + list(photo?.['sub-points']).length, trip);
}

// What a generation would replace, as phrases for a list; empty when there is nothing yet.
export function replacedParts(record) {
  if (!record || typeof record !== 'object') return [];
  const parts = [];
  const title = record.trip?.title || record.metadata?.title;
  if (filled(title)) parts.push(`the trip title “${title}”`);
  const photos = list(record.photos);
  if (photos.length) {
    const written = photos.filter((p) => filled(p?.caption) || filled(p?.notes) || filled(p?.back_of_pic)).length;
    parts.push(`${plural(photos.length, 'photo')} in their present order, with their titles` +
      (written ? ` and the texts written on ${plural(written, 'photo')}` : ''));
  }
  const waypoints = waypointCount(record);
  if (waypoints) parts.push(plural(waypoints, 'waypoint'));
  const locations = Object.keys(record.locations && typeof record.locations === 'object' ? record.locations : {});
  if (locations.length) parts.push(`the colours and emoji of ${plural(locations.length, 'location')}`);
  if (record.metadata && Object.keys(record.metadata).length) parts.push('the gallery details (title, subtitle, source)');
  return parts;
}

// Shows the question in `box`; resolves true when the user chooses to replace.
function ask(box, folder, parts) {
  return new Promise((resolve) => {
    const replace = el('button', { type: 'button', class: 'btn btn-danger-outline', 'data-media-answer': 'replace' }, 'Replace the gallery');
    const keep = el('button', { type: 'button', class: 'btn', 'data-media-answer': 'keep' }, 'Keep the gallery');
    const answer = (value) => { box.replaceChildren(); box.hidden = true; resolve(value); };
    replace.addEventListener('click', () => answer(true));
    keep.addEventListener('click', () => answer(false));
    box.replaceChildren(el('div', { class: 'alert alert-warn media-question', role: 'alertdialog', 'aria-label': 'Replace the gallery?' },
      el('strong', { text: `Making the gallery from ${folder} replaces the gallery as it is now:` }),
      el('ul', {}, ...parts.map((part) => el('li', { text: part }))),
      el('p', { text: 'The time machine keeps a snapshot of it first, so one click brings it back afterwards.' }),
      el('div', { class: 'row' }, replace, keep)));
    box.hidden = false;
    keep.focus();
  });
}

// Asks before a generation would replace anything; true when it may go ahead.
export async function mayReplaceGallery(project, folder, box) {
  const record = await getJson(`/api/gallery/${encodeURIComponent(project)}/data`);
  const parts = replacedParts(record);
  return parts.length === 0 || ask(box, folder, parts);
}

// The undo button shown with a generation's result.
export function undoButton(project, snapshotId, say) {
  const button = el('button', { type: 'button', class: 'btn btn-sm', 'data-media-action': 'undo-generate' },
    'Undo: bring the previous gallery back');
  button.addEventListener('click', async () => {
    button.disabled = true;
    try {
      const answer = await postJson(`/api/gallery/${encodeURIComponent(project)}/generate-data/undo`, { snapshot_id: snapshotId });
      say(`The previous gallery is back (${plural(answer.photos_count, 'photo')}). The time machine still holds snapshot ${snapshotId}.`, 'ok');
      button.remove();
    } catch (err) {
      say(`The previous gallery could not be brought back: ${err.message}. It is kept in the time machine as snapshot ${snapshotId}.`, 'error');
      button.disabled = false;
    }
  });
  return button;
}
