// Backups panel of the project dashboard: numbered backups with their ZIPs, restore
// (after an automatic backup), the project ZIP download, export to a folder, the keyless
// GitLab backup and the upgrade to SSH keys. Every action ends in a sentence.
import { ApiError, errorText, getJson, postForm, projectPath, request } from './api.js';
import { el, shortTime, toast } from './ui.js';
import { workStatus } from './work_status.js';
import { formatBytes } from './format_bytes.js';

const panel = document.getElementById('backups-panel');
if (panel) setUp(panel);

function setUp(root) {
  const project = root.dataset.project;
  const part = (name) => root.querySelector(`[data-bk="${name}"]`);
  const button = (name) => root.querySelector(`[data-bk-action="${name}"]`);

  const { say, working } = workStatus({
    status: part('status'), progress: part('progress'), progressText: part('progress-text'),
  });

  async function refresh() {
    try {
      const answer = await getJson(projectPath(project, 'backups'));
      render(answer.backups || []);
      nameNextBackup();
    } catch (err) {
      say(`The backups could not be listed: ${err.message}`, 'error');
    }
  }

  function render(backups) {
    part('count').textContent = String(backups.length);
    part('list').hidden = backups.length === 0;
    part('empty').hidden = backups.length > 0;
    part('list').replaceChildren(...backups.map((backup) => el('li', {},
      el('div', { class: 'bk-item-text' },
        el('strong', { text: backup.version }),
        el('span', { class: 'hint', text: `${shortTime(backup.date)} · ${formatBytes(backup.size)}` })),
      el('div', { class: 'bk-item-actions' },
        el('a', {
          class: 'btn btn-sm', download: backup.filename,
          href: projectPath(project, `backup-file/${encodeURIComponent(backup.filename)}`),
        }, 'Download'),
        restoreButton(backup.version)))));
  }

  function restoreButton(version) {
    const restore = el('button', { type: 'button', class: 'btn btn-sm btn-danger-outline' }, 'Restore');
    restore.addEventListener('click', () => restoreVersion(restore, version));
    return restore;
  }

  async function restoreVersion(trigger, version) {
    let automatic = 'a new backup of today';
    try {
      automatic = (await getJson(projectPath(project, 'backup-next-version'))).version_folder;
    } catch { /* the question still makes sense without the name */ }
    const question = `Restore backup ${version}?\n\nThe project's current files are replaced by this backup. ` +
      `Before that, ORVEX saves the current state as the automatic backup ${automatic}, so you can go back.`;
    if (!confirm(question)) return;
    const result = await working(trigger, `Saving ${automatic} and restoring ${version}…`,
      () => request(projectPath(project, `restore/${encodeURIComponent(version)}`), { method: 'POST' }));
    if (!result) return;
    say(`Restored backup ${result.restored_version}. The state before it is kept as ${result.auto_backup_created}.`, 'ok');
    refresh();
  }

  async function createBackup() {
    const result = await working(button('create'), 'Creating the backup: copying, cleaning and zipping the project…',
      () => request(projectPath(project, 'create-backup'), { method: 'POST' }));
    if (!result) return;
    const files = result.files_included === 1 ? '1 file' : `${result.files_included} files`;
    say(`Backup ${result.version_folder} created with ${files} (${result.zip_filename}).`, 'ok');
    refresh();
  }

  // Fetched rather than followed, so a failure reads as a sentence instead of raw JSON.
  async function downloadZip() {
    const blob = await working(button('download'), 'Preparing the project ZIP…', async () => {
      const response = await fetch(projectPath(project, 'download'));
      if (!response.ok) {
        const text = await response.text();
        let body = text;
        try { body = JSON.parse(text); } catch { /* plain text */ }
        throw new ApiError(errorText(body, response), { status: response.status });
      }
      const disposition = response.headers.get('content-disposition') || '';
      const name = (disposition.match(/filename="([^"]+)"/) || [])[1] || `${project}.zip`;
      return { name, data: await response.blob() };
    });
    if (!blob) return;
    const link = el('a', { href: URL.createObjectURL(blob.data), download: blob.name });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    const version = blob.name.replace(`${project}-`, '').replace(/\.zip$/, '');
    say(`Downloaded ${blob.name} (${formatBytes(blob.data.size)}). It is also kept as backup ${version} in the list below.`, 'ok');
    refresh();
  }

  // Names the backup a download would make, so the button's side effect is no surprise.
  async function nameNextBackup() {
    try {
      const next = (await getJson(projectPath(project, 'backup-next-version'))).version_folder;
      if (next) part('download-note').textContent = `Downloading the project ZIP also keeps it as backup ${next}, the next numbered backup in the list below.`;
    } catch { /* the general sentence stays */ }
  }

  async function exportProject(event) {
    event.preventDefault();
    const form = event.currentTarget;
    const target = form.export_path.value.trim();
    if (!target) return;
    const query = new URLSearchParams({ export_path: target, admin_panel_option: form.admin_panel_option.value });
    const result = await working(form.querySelector('button'), `Exporting to ${target}…`,
      () => request(`/api/utilities/export/${encodeURIComponent(project)}?${query}`, { method: 'POST' }));
    if (!result) return;
    say(`Exported ${result.exported_files} files and folders (${formatBytes(result.export_size)}) to ${result.export_path}.`, 'ok');
  }

  async function gitlabBackup() {
    const result = await working(button('gitlab'), 'Talking to GitLab…',
      () => request(projectPath(project, 'backup-via-api'), { method: 'POST' }));
    if (!result) return;
    say(`The private GitLab repository is ready: ${result.repo_url}`, 'ok');
  }

  async function upgrade(event) {
    event.preventDefault();
    const form = event.currentTarget;
    const data = new FormData();
    data.append('trigger_reason', form.trigger_reason.value);
    const result = await working(form.querySelector('button'), 'Generating SSH keys…',
      () => postForm(projectPath(project, 'upgrade-to-ssh'), data));
    if (!result) return;
    say(result.next_steps ? `${result.message} Next: ${result.next_steps}.` : `${result.message}.`, 'ok');
    toast('SSH access is ready', 'ok');
  }

  button('refresh').addEventListener('click', refresh);
  button('create').addEventListener('click', createBackup);
  button('download').addEventListener('click', downloadZip);
  button('gitlab').addEventListener('click', gitlabBackup);
  part('export-form').addEventListener('submit', exportProject);
  part('upgrade-form').addEventListener('submit', upgrade);
  refresh();
}
