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

// Emptying the trash clears the trash store and the session's trash list;
// projects marked as trashed keep their mark and stay in the Trash view, so
// the answer says so.
export async function emptyTrash(ids = []) {
  const answer = await request('/api/trash/empty', { method: 'DELETE' });
  const left = ids.length
    ? ` ${ids.join(', ')} ${ids.length === 1 ? 'is' : 'are'} still in the Trash view: use "Delete for good" to remove ${ids.length === 1 ? 'it' : 'them'}.`
    : '';
  return { ...answer, message: `${answer?.message || 'Trash emptied'}.${left}` };
}

const CONFIRM = {
  trash: (id) => `Move "${id}" to the trash? Its files stay where they are until it is deleted for good.`,
  delete: (id) => `Delete "${id}" for good? Its folder and its preview folder are removed. This cannot be undone.`,
  'empty-trash': () => 'Empty the trash folder? Everything in it is removed for good. Projects in the Trash view keep their folders until you delete them for good.',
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
