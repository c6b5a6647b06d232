// Folder-size panel: the ten largest folders of the project, to spot what bloats it.
import { api, el, formatBytes, panelRoot, projectApi, setStatus } from './panel-kit.js';

const panel = panelRoot('folder-size');

function folderRow(folder, largest) {
  const share = largest > 0 ? Math.max(2, Math.round((folder.size_bytes / largest) * 100)) : 0;
  return el('li', {},
    el('code', { text: folder.path }),
    el('strong', { text: folder.size_human || formatBytes(folder.size_bytes) }),
    el('span', { class: 'oap-bar', 'aria-hidden': 'true' }, el('span', { style: `width:${share}%` })));
}

async function measure() {
  const { root, status } = panel;
  const list = root.querySelector('[data-folders]');
  const button = root.querySelector('[data-action=refresh]');
  button.disabled = true;
  setStatus(status, "Measuring the project's folders…", 'busy');
  try {
    const answer = await api(projectApi('folder-sizes?top=10'));
    const folders = answer.top_folders || [];
    const largest = folders.length ? folders[0].size_bytes : 0;
    list.replaceChildren(...folders.map((folder) => folderRow(folder, largest)));
    setStatus(status, folders.length
      ? `The ${folders.length} largest of ${answer.total_folders} folders (${answer.total_size_human || formatBytes(answer.total_size_bytes)} counted over all folders).`
      : 'The project has no sub-folders to measure.', 'ok');
  } catch (error) {
    list.replaceChildren();
    const why = error.status === 404 && !error.known
      ? 'this workbench does not offer folder sizes (no folder-size service answered).'
      : error.message;
    setStatus(status, `The folder sizes could not be measured: ${why}`, 'error');
  } finally {
    button.disabled = false;
  }
}

if (panel) {
  panel.root.querySelector('[data-action=refresh]').addEventListener('click', measure);
  measure();
}
