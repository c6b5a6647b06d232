// Shared by the image picker and the hosted-image gallery.
import { el, toast } from './ui.js';

export async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    toast('Address copied', 'ok');
  } catch {
    window.prompt('Copy the address:', text);
  }
}

// One tile of an image list: thumbnail, name, date, address and the given buttons.
export function imageTile(image, ...buttons) {
  const name = image.filename || image.url.split('/').pop() || 'image';
  return el('article', { class: 'media-tile' },
    el('img', { src: image.url, alt: name, loading: 'lazy' }),
    el('div', { class: 'media-tile-body' },
      el('span', { class: 'media-name', title: name, text: name }),
      image.uploaded_date ? el('span', { class: 'hint', text: String(image.uploaded_date).replace('T', ' ').slice(0, 16) }) : null,
      el('span', { class: 'media-url', title: image.url, text: image.url }),
      el('div', { class: 'row' }, ...buttons)));
}

export const plural = (count, word) => `${count} ${word}${count === 1 ? '' : 's'}`;
