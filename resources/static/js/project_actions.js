// Actions on one project (switch, trash, restore, delete for good) and on the
// trash as a whole, shared by the dashboard and the project pages. Each returns
// the server's answer or throws an ApiError with a readable message.

import { del, postJson, projectPath, request } from './api.js';

// The current project the pages share lives in the session state (plain text,
// "NONE" when there is none).
export async function readCurrentProject() {
  try {
    const response = await fetch('/.micro-dot', { cache: 'no-store' });
    if (!response.ok) return null;
    const text = (await response.text()).trim();
    return text && text !== 'NONE' ? text : null;
  } catch {
    return null;
  }
}

// A switch marks the project current in the registry and in the session state,
// so every page (and the next start) agrees on it.
export async function switchProject(id) {
  const answer = await postJson(projectPath(id, 'switch'));
  const response = await fetch('/.micro-dot', {
    method: 'POST',
    headers: { 'Content-Type': 'text/plain;charset=UTF-8' },
    body: id,
  }).catch(() => null);
  if (response && response.ok) {
    const body = await response.json().catch(() => null);
    if (body && body.success === false && body.error) answer.warning = body.error;
  }
  return answer;
}

export const trashProject = (id) => postJson(projectPath(id, 'trash'));
export const restoreProject = (id) => postJson(projectPath(id, 'restore'));
export const deleteProjectForGood = (id) => del(projectPath(id, 'permanent'));

// Emptying the trash deletes every trashed project for good, then clears the
// trash store itself; the answer says how many projects went.
export async function emptyTrash(ids) {
  const deleted = [];
  for (const id of ids) {
    await deleteProjectForGood(id);
    deleted.push(id);
  }
  const answer = await request('/api/trash/empty', { method: 'DELETE' });
  const n = deleted.length + Number(answer?.deleted_count || 0);
  return {
    ...answer,
    message: n ? `Trash emptied: ${deleted.length ? deleted.join(', ') : `${n} item${n === 1 ? '' : 's'}`} deleted for good.`
      : 'The trash was already empty.',
  };
}

const CONFIRM = {
  trash: (id) => `Move "${id}" to the trash? Its files stay where they are until it is deleted for good.`,
  delete: (id) => `Delete "${id}" for good? Its folder and its preview folder are removed. This cannot be undone.`,
  'empty-trash': (ids) => `Delete ${ids.length === 1 ? 'the project' : `these ${ids.length} projects`} in the trash for good (${ids.join(', ')})? Their folders and preview folders are removed. This cannot be undone.`,
};

// Runs one named action after the confirmation it needs; null when cancelled.
// `id` is a project identifier, or for empty-trash the list of trashed ones.
export async function runAction(action, id) {
  const ask = CONFIRM[action];
  if (ask && !confirm(ask(id))) return null;
  switch (action) {
    case 'switch': return switchProject(id);
    case 'trash': return trashProject(id);
    case 'restore': return restoreProject(id);
    case 'delete': return deleteProjectForGood(id);
    case 'empty-trash': return emptyTrash(id);
    default: throw new Error(`Unknown action: ${action}`);
  }
}

export function successText(action, id, answer) {
  if (action === 'switch') return `${id} is now the current project.`;
  if (answer && typeof answer.message === 'string' && answer.message) return answer.message;
  return 'Done';
}
