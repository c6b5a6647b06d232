// Maintenance section of the storage page: facts about the installation, the SSH and
// demo clean-ups (each shows what it will delete and asks first), the registry sync and
// rebuild, and the folder sizes of a project.
import { getJson, projectPath, request } from './api.js';
import { el } from './ui.js';
import { workStatus } from './work_status.js';
import { formatBytes } from './format_bytes.js';

const section = document.getElementById('maintenance');
const $ = (id) => document.getElementById(id);

const { say, working } = workStatus({
  status: $('mt-status'), progress: $('mt-progress'), progressText: $('mt-progress-text'),
});

const plural = (n, one, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;
const listed = (names) => names.map((name) => `  • ${name}`).join('\n');

async function showInfo() {
  const facts = $('mt-info');
  try {
    const info = await getJson('/api/utilities/info');
    const tools = Object.entries(info.available_commands || {})
      .map(([name, found]) => `${name} ${found ? '✓' : '✗'}`).join('  ');
    const rows = [
      ['Platform', `${info.platform} (C++ runtime ${info.runtime_version})`],
      ['Data folder', info.data_directory],
      ['Projects', `${plural(info.projects_count ?? 0, 'project folder')}, ${plural(info.trips_count ?? 0, 'preview folder')}`],
      ['Space used', formatBytes(info.total_size)],
      ['Tools', tools],
      ['SSH public keys', String(info.ssh_keys_count ?? 0)],
    ];
    facts.replaceChildren(...rows.flatMap(([term, value]) => [el('dt', { text: term }), el('dd', { text: value ?? '' })]));
    if (info.error) say(`Some facts could not be gathered: ${info.error}`, 'error');
  } catch (err) {
    facts.replaceChildren(el('dt', { text: 'Status' }), el('dd', { text: `Could not read the facts: ${err.message}` }));
  }
}

async function cleanSsh(event) {
  event.preventDefault();
  const form = event.currentTarget;
  const project = form.dev_project.value.trim();
  const query = project ? `?dev_project=${encodeURIComponent(project)}` : '';
  const preview = await working(form.querySelector('button'), 'Looking in your SSH folder…',
    () => getJson(`/api/utilities/cleanup-ssh/preview${query}`));
  if (!preview) return;
  const { key_files: files = [], host_blocks: blocks = [] } = preview;
  if (!files.length && !blocks.length) {
    say(project ? `Your SSH folder holds nothing of ${project}.` : 'Your SSH folder holds nothing made by ORVEX.', 'ok');
    return;
  }
  const question = ['This deletes from your SSH folder:'];
  if (files.length) question.push(`${plural(files.length, 'file')}:\n${listed(files)}`);
  if (blocks.length) question.push(`${plural(blocks.length, 'block')} of ~/.ssh/config:\n${listed(blocks)}`);
  question.push('This cannot be undone. Go on?');
  if (!confirm(question.join('\n\n'))) return;
  const result = await working(form.querySelector('button'), 'Cleaning up…',
    () => request(`/api/utilities/cleanup-ssh${query}`, { method: 'POST' }));
  if (!result) return;
  const problems = (result.errors || []).length ? ` Problems: ${result.errors.join('; ')}` : '';
  say(`Deleted ${plural(result.cleaned_keys, 'key file')} and removed ${plural(result.cleaned_configs, 'Host block')}.${problems}`,
    problems ? 'error' : 'ok');
  showInfo();
}

async function cleanDemo(event) {
  const trigger = event.currentTarget;
  const preview = await working(trigger, 'Looking for demo projects…', () => getJson('/api/utilities/cleanup-demo/preview'));
  if (!preview) return;
  const { projects = [], trips = [] } = preview;
  if (!projects.length && !trips.length) {
    say('There are no demo or test projects to remove.', 'ok');
    return;
  }
  const question = [`This deletes ${formatBytes(preview.bytes)} for good:`];
  if (projects.length) question.push(`${plural(projects.length, 'project')}:\n${listed(projects)}`);
  if (trips.length) question.push(`${plural(trips.length, 'preview folder')}:\n${listed(trips)}`);
  question.push('Go on?');
  if (!confirm(question.join('\n\n'))) return;
  const result = await working(trigger, 'Removing demo projects…', () => request('/api/utilities/cleanup-demo', { method: 'POST' }));
  if (!result) return;
  const problems = (result.errors || []).length ? ` It stopped at a problem: ${result.errors.join('; ')}` : '';
  say(`Removed ${plural(result.removed_projects, 'project')} and ${plural(result.removed_trips, 'preview folder')}, ` +
    `freeing ${formatBytes(result.freed_space)}.${problems}`, problems ? 'error' : 'ok');
  showInfo();
  fillProjects();
}

async function registry(trigger, path, text) {
  const result = await working(trigger, text, () => request(path, { method: 'POST' }));
  if (result) say(`${result.message}.`, 'ok');
}

async function fillProjects() {
  const select = $('mt-sizes-form').project;
  try {
    const answer = await getJson('/api/projects');
    const names = Object.keys(answer.projects || {}).sort();
    select.replaceChildren(el('option', { value: '' }, names.length ? 'Choose a project' : 'No projects yet'),
      ...names.map((name) => el('option', { value: name }, name)));
  } catch (err) {
    say(`The project list could not be read: ${err.message}`, 'error');
  }
}

async function measure(event) {
  event.preventDefault();
  const form = event.currentTarget;
  const project = form.project.value;
  if (!project) {
    say('Choose a project to measure first.');
    return;
  }
  const result = await working(form.querySelector('button'), `Measuring ${project}…`,
    () => getJson(projectPath(project, 'folder-sizes')));
  if (!result) return;
  const list = $('mt-sizes');
  list.replaceChildren(...result.top_folders.map((folder) => el('li', { text: `${folder.path} — ${folder.size_human}` })));
  list.hidden = result.top_folders.length === 0;
  say(result.top_folders.length
    ? `The largest folders of ${project} (${plural(result.total_folders, 'folder')} measured).`
    : `${project} has no sub-folders to measure.`, 'ok');
}

if (section) {
  $('mt-ssh-form').addEventListener('submit', cleanSsh);
  $('mt-demo').addEventListener('click', cleanDemo);
  $('mt-sync').addEventListener('click', (e) => registry(e.currentTarget, '/api/utilities/sync-registry', 'Syncing the registry…'));
  $('mt-rebuild').addEventListener('click', (e) => registry(e.currentTarget, '/api/utilities/rebuild-registry', 'Rebuilding the registry…'));
  $('mt-sizes-form').addEventListener('submit', measure);
  showInfo();
  fillProjects();
}
