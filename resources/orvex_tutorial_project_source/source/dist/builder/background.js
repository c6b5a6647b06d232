// The background of the room: uploaded to the project's Dropbox, or any image address,
// recorded in the tutorial data; removing it keeps the file where it is.
import { call, reload, setStatus } from './builder.js';

const T = window.OrvexTutorial;
const el = T.el;

async function record(background, message) {
  await call('PUT', '/background/update', { background });
  await reload(message);
}

function connectLink() {
  const port = location.port ? `:${location.port}` : '';
  const project = location.hostname.replace(/\.localhost$/, '');
  const back = encodeURIComponent(location.href);
  return el('a', { href: `http://localhost${port}/auth/dropbox/start/${encodeURIComponent(project)}?return_url=${back}`, text: 'Connect Dropbox' });
}

async function upload(input) {
  const file = input.files && input.files[0];
  if (!file) { setStatus('Choose an image file first.', 'error'); return; }
  const form = new FormData();
  form.append('file', file);
  setStatus(`Uploading ${file.name} to Dropbox…`, 'busy');
  try {
    const answer = await call('POST', '/upload-background', form, { form: true });
    await record({ type: 'image', source: 'dropbox', url: answer.url, filename: answer.filename, path: answer.path },
      `Background uploaded (${answer.limit_info.current_backgrounds} of ${answer.limit_info.max_backgrounds}).`);
  } catch (error) {
    if (error.status === 401) {
      setStatus('Dropbox is not connected for this project. Connect it, or use an image address instead.', 'error', connectLink());
    } else {
      setStatus(`Could not upload the background: ${error.message}`, 'error');
    }
  }
}

export function backgroundPanel(data) {
  const current = (data.project || {}).background;
  const has = current && current.type && current.type !== 'none';
  const file = el('input', { type: 'file', accept: 'image/*', 'aria-label': 'Background image file' });
  const address = el('input', { type: 'url', placeholder: 'https://example.com/room.jpg', 'aria-label': 'Background image address' });
  const useAddress = async () => {
    if (!address.value.trim()) { setStatus('Enter the address of an image first.', 'error'); return; }
    setStatus('Saving the background…', 'busy');
    try {
      await record({ type: 'image', source: 'url', url: address.value.trim() }, 'Background set.');
    } catch (error) {
      setStatus(`Could not set the background: ${error.message}`, 'error');
    }
  };
  const remove = async () => {
    setStatus('Removing the background…', 'busy');
    try {
      await call('DELETE', '/background/remove');
      await reload('Background removed.');
    } catch (error) {
      setStatus(`Could not remove the background: ${error.message}`, 'error');
    }
  };
  return el('section', { class: 'tb-panel tb-background' }, [
    el('h2', { text: 'Background' }),
    el('p', { class: 'tk-muted', text: has ? `Current: ${current.filename || current.url || current.type}` : 'No background: the room is plain.' }),
    el('div', { class: 'tb-row' }, [file, el('button', { type: 'button', class: 'tk-button', text: 'Upload to Dropbox', onclick: () => upload(file) })]),
    el('div', { class: 'tb-row' }, [address, el('button', { type: 'button', class: 'tk-button', text: 'Use address', onclick: useAddress })]),
    has ? el('button', { type: 'button', class: 'tk-button tb-danger', text: 'Remove background', onclick: remove }) : null,
  ]);
}
