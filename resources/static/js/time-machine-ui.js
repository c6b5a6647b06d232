// The time machine's controls, shared by a project's dashboard panel and the
// system time-machine page: take and list snapshots, mark milestones, delete
// and prune, compare the last two, open side-by-side diffs, save the change
// report, restore one file and undo that restore.
//
// The markup comes from the template; elements are found by their data-tm
// role. The root carries the API base (data-tm-api) and the default label.

import { getJson, postForm, request } from './api.js';
import { el, shortTime, toast, withBusy } from './ui.js';

// `onList(snapshots)` is told of every fresh listing.
export function mountTimeMachine(root, { onList } = {}) {
  if (!root) return null;
  const base = root.dataset.tmApi;
  const part = (role) => root.querySelector(`[data-tm="${role}"]`);
  const url = (action) => `${base}/${action}`;
  const state = { snapshots: [] };

  function say(text, kind = 'info') {
    const status = part('status');
    if (status) {
      status.textContent = text;
      status.className = `tm-status tm-status-${kind}`;
      status.hidden = false;
    }
    toast(text, kind === 'error' ? 'error' : kind === 'ok' ? 'ok' : 'info');
  }

  async function run(button, work) {
    try {
      return await withBusy(button, work);
    } catch (err) {
      say(err.message || String(err), 'error');
      return null;
    }
  }

  function form(fields) {
    const data = new FormData();
    for (const [key, value] of Object.entries(fields)) data.append(key, value);
    return data;
  }

  // ---------- Listing ----------

  function snapshotRow(snapshot) {
    const id = String(snapshot.id);
    const title = el('div', { class: 'tm-id' }, el('code', { text: id }));
    if (snapshot.milestone) title.append(el('span', { class: 'badge badge-info', text: 'Milestone' }));
    const mark = snapshot.milestone
      ? el('button', { type: 'button', class: 'btn btn-sm', 'data-tm-do': 'unmark', text: 'Unmark' })
      : el('button', {
        type: 'button', class: 'btn btn-sm', 'data-tm-do': 'mark', text: 'Mark as milestone',
        title: 'A milestone is kept when you prune and cannot be deleted until you unmark it',
      });
    const remove = el('button', {
      type: 'button', class: 'btn btn-sm btn-ghost btn-icon-danger', 'data-tm-do': 'delete',
      title: snapshot.milestone ? 'Milestones cannot be deleted' : 'Delete this snapshot',
      'aria-label': `Delete ${id}`, disabled: Boolean(snapshot.milestone),
    }, el('span', { class: 'icon icon-trash', 'aria-hidden': 'true' }));
    return el('tr', { 'data-id': id },
      el('td', {}, title, el('span', { class: 'secondary', text: shortTime(snapshot.timestamp) })),
      el('td', { class: 'num', 'data-label': 'Files', text: String(snapshot.files_count ?? 0) }),
      el('td', { class: 'actions' }, mark, remove));
  }

  function fillRestoreChoices() {
    const select = part('restore-snapshot');
    if (!select) return;
    const chosen = select.value;
    select.replaceChildren(...state.snapshots.map((s) => el('option', { value: String(s.id), text: String(s.id) })));
    if (state.snapshots.some((s) => String(s.id) === chosen)) select.value = chosen;
  }

  async function refresh(button) {
    const answer = await run(button, () => getJson(url('snapshots')));
    if (!answer) return;
    state.snapshots = Array.isArray(answer.snapshots) ? answer.snapshots : [];
    part('list').replaceChildren(...state.snapshots.map(snapshotRow));
    part('empty').hidden = state.snapshots.length > 0;
    part('list').closest('.table-wrap').hidden = state.snapshots.length === 0;
    const count = part('count');
    if (count) count.textContent = String(state.snapshots.length);
    fillRestoreChoices();
    if (onList) onList(state.snapshots);
  }

  async function takeSnapshot(event) {
    event.preventDefault();
    const input = event.currentTarget.elements.label;
    const label = input.value.trim() || root.dataset.tmLabel || 'ui';
    const button = event.currentTarget.querySelector('button[type=submit]');
    const answer = await run(button, () => postForm(url('snapshot'), form({ label })));
    if (!answer) return;
    const ignored = answer.files_ignored === undefined ? '' : `, ${answer.files_ignored} ignored`;
    say(`Snapshot ${answer.id} taken: ${answer.files_tracked} files${ignored}.`, 'ok');
    input.value = '';
    await refresh();
  }

  async function onRowAction(button) {
    const id = button.closest('tr').dataset.id;
    const action = button.dataset.tmDo;
    if (action === 'mark') {
      const note = window.prompt(`Note for milestone ${id} (optional):`, '');
      if (note === null) return;
      if (!(await run(button, () => postForm(url('milestone/mark'), form({ snapshotId: id, label: '', note }))))) return;
      say(`${id} is now a milestone: it cannot be deleted or pruned.`, 'ok');
    } else if (action === 'unmark') {
      if (!(await run(button, () => postForm(url('milestone/unmark'), form({ snapshotId: id }))))) return;
      say(`${id} is no longer a milestone.`, 'ok');
    } else if (action === 'delete') {
      if (!window.confirm(`Delete snapshot ${id}? This cannot be undone.`)) return;
      if (!(await run(button, () => postForm(url('delete-snapshot'), form({ snapshotId: id }))))) return;
      say(`Snapshot ${id} deleted.`, 'ok');
    }
    await refresh();
  }

  async function prune(button) {
    const keepLast = part('keep-last').value.trim() || '10';
    if (!window.confirm(`Delete every snapshot except milestones and the newest ${keepLast}?`)) return;
    const answer = await run(button, () => postForm(url('prune'), form({ keepLast })));
    if (!answer) return;
    const n = answer.deleted.length;
    say(n ? `Pruned ${n} snapshot${n === 1 ? '' : 's'} (kept the newest ${answer.kept} and every milestone).`
      : 'Nothing to prune.', 'ok');
    await refresh();
  }

  // ---------- Comparison ----------

  function diffUrl(compare, path) {
    return `${url('diff-file')}?${new URLSearchParams({ before: compare.before, after: compare.after, path })}`;
  }

  function diffButton(compare, path) {
    return el('button', {
      type: 'button', class: 'btn btn-sm', 'data-tm-do': 'diff', 'data-path': path,
      'data-before': compare.before, 'data-after': compare.after, text: 'Diff',
    });
  }

  // The diff page is a bare page (its own address opens it in a tab); here its
  // table is shown in a dialog styled like the rest of the workbench.
  function diffDialog() {
    let dialog = document.getElementById('tm-diff-dialog');
    if (dialog) return dialog;
    dialog = el('dialog', { id: 'tm-diff-dialog', class: 'tm-diff-dialog', 'aria-labelledby': 'tm-diff-title' },
      el('header', { class: 'tm-diff-head' },
        el('div', {}, el('h2', { id: 'tm-diff-title' }), el('div', { class: 'hint tm-diff-ids' })),
        el('a', { class: 'btn btn-sm', target: '_blank', rel: 'noopener', 'data-tm-diff-page': '' },
          el('span', { class: 'icon icon-external', 'aria-hidden': 'true' }), 'Open as page'),
        el('button', { type: 'button', class: 'btn btn-sm', 'data-tm-close': '', text: 'Close' })),
      el('div', { class: 'tm-diff-body' }));
    dialog.querySelector('[data-tm-close]').addEventListener('click', () => dialog.close());
    document.body.append(dialog);
    return dialog;
  }

  async function showDiff(button) {
    const compare = { before: button.dataset.before, after: button.dataset.after };
    const path = button.dataset.path;
    const address = diffUrl(compare, path);
    const page = await run(button, async () => {
      const response = await fetch(address);
      if (!response.ok) throw new Error(`Could not load the diff of ${path} (${response.status})`);
      return response.text();
    });
    if (page === null) return;
    const table = new DOMParser().parseFromString(page, 'text/html').querySelector('table.diff');
    const dialog = diffDialog();
    dialog.querySelector('#tm-diff-title').textContent = `Diff: ${path}`;
    dialog.querySelector('.tm-diff-ids').textContent = `${compare.before} → ${compare.after}`;
    dialog.querySelector('[data-tm-diff-page]').href = address;
    dialog.querySelector('.tm-diff-body').replaceChildren(table ? document.importNode(table, true)
      : el('p', { class: 'hint', text: 'No differences to show.' }));
    if (!dialog.open) dialog.showModal();
  }

  function restoreButton(snapshotId, path) {
    return el('button', {
      type: 'button', class: 'btn btn-sm', 'data-tm-do': 'restore', 'data-snapshot': snapshotId,
      'data-path': path, title: `Write the text of ${snapshotId} back to ${path}`, text: 'Restore',
    });
  }

  function fileRow(compare, path, kind, detail) {
    const counts = detail
      ? el('span', { class: 'tm-counts' },
        el('span', { class: 'tm-plus', text: `+${detail.added}` }),
        el('span', { class: 'tm-minus', text: `−${detail.removed}` }),
        el('span', { class: 'muted', text: `${detail.hunks} hunk${detail.hunks === 1 ? '' : 's'}` }))
      : null;
    const actions = el('td', { class: 'actions' }, diffButton(compare, path));
    if (kind !== 'added') actions.append(restoreButton(compare.before, path));
    return el('tr', { 'data-path': path, 'data-kind': kind },
      el('td', {}, el('span', { class: `badge tm-kind-${kind}`, text: kind }), ' ', el('code', { text: path })),
      el('td', { class: 'num' }, counts ?? ''),
      actions);
  }

  function showComparison(compare) {
    const box = part('compare');
    const details = new Map((compare.modified_details || []).map((d) => [d.path, d]));
    const rows = [
      ...compare.added.map((p) => fileRow(compare, p, 'added')),
      ...compare.removed.map((p) => fileRow(compare, p, 'removed')),
      ...compare.modified.map((p) => fileRow(compare, p, 'modified', details.get(p))),
    ];
    const summary = el('div', { class: 'tm-summary' },
      el('span', {}, 'From ', el('code', { text: compare.before }), ' to ', el('code', { text: compare.after })),
      el('span', { class: 'badge badge-ok', 'data-tm-count': 'added', text: `${compare.added.length} added` }),
      el('span', { class: 'badge badge-danger', 'data-tm-count': 'removed', text: `${compare.removed.length} removed` }),
      el('span', { class: 'badge badge-warn', 'data-tm-count': 'modified', text: `${compare.modified.length} modified` }));
    const table = rows.length
      ? el('div', { class: 'table-wrap' }, el('table', { class: 'table tm-files' }, el('tbody', {}, ...rows)))
      : el('p', { class: 'hint', text: 'The two snapshots hold the same files with the same text.' });
    box.replaceChildren(summary, table);
    box.hidden = false;
  }

  async function compareLastTwo(button) {
    const answer = await run(button, () => request(url('compare-last-two'), { method: 'POST' }));
    if (answer) showComparison(answer);
  }

  async function saveReport(button) {
    const answer = await run(button, () => request(url('save-report-last-two'), { method: 'POST' }));
    if (!answer) return;
    const box = part('report');
    box.replaceChildren(el('span', { text: 'Report saved. ' }),
      el('a', { href: answer.report_url, target: '_blank', rel: 'noopener', 'data-tm-report': '', text: 'Open the report' }));
    box.hidden = false;
    say('Change report saved.', 'ok');
  }

  // ---------- Restore and undo ----------

  function offerUndo(path, backup) {
    const box = part('undo');
    const button = el('button', { type: 'button', class: 'btn btn-sm', 'data-tm-do': 'undo', 'data-path': path },
      el('span', { class: 'icon icon-restore', 'aria-hidden': 'true' }), 'Undo restore');
    const note = backup ? `Restored ${path}; its previous text is kept in ${backup}.` : `Restored ${path} (it did not exist before).`;
    box.replaceChildren(el('span', { text: note }), ' ', backup ? button : '');
    box.hidden = false;
  }

  async function restore(button, snapshotId, path) {
    if (!snapshotId || !path) {
      say('Choose a snapshot and enter the path of a file in it.', 'error');
      return;
    }
    const answer = await run(button, () => postForm(url('restore-file'), form({ snapshotId, filePath: path })));
    if (!answer) return;
    say(`Restored ${answer.restored} from ${answer.from}.`, 'ok');
    offerUndo(path, answer.backup);
  }

  async function undo(button, path) {
    const answer = await run(button, () => postForm(url('undo-last-restore'), form({ filePath: path })));
    if (!answer) return;
    say(`Undid the restore of ${answer.restored}; the replaced text is kept in ${answer.redo}.`, 'ok');
  }

  // ---------- Wiring ----------

  part('snapshot-form')?.addEventListener('submit', takeSnapshot);
  part('restore-form')?.addEventListener('submit', (event) => {
    event.preventDefault();
    const button = event.currentTarget.querySelector('button[type=submit]');
    restore(button, part('restore-snapshot').value, part('restore-path').value.trim());
  });
  root.addEventListener('click', (event) => {
    const button = event.target.closest('button[data-tm-action], button[data-tm-do]');
    if (!button || !root.contains(button)) return;
    const action = button.dataset.tmAction || button.dataset.tmDo;
    if (action === 'refresh') refresh(button);
    else if (action === 'compare') compareLastTwo(button);
    else if (action === 'report') saveReport(button);
    else if (action === 'prune') prune(button);
    else if (action === 'restore') restore(button, button.dataset.snapshot, button.dataset.path);
    else if (action === 'undo') undo(button, button.dataset.path);
    else if (action === 'diff') showDiff(button);
    else onRowAction(button);
  });
  refresh();
  return { refresh };
}
