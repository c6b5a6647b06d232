// Project list: the rows are the records of this session; whether a project is
// in the trash now, or gone from disk, comes from the registry as it is.

import { getJson } from './api.js';
import { el } from './ui.js';

async function markStates() {
  const rows = [...document.querySelectorAll('#project-list tr[data-project]')];
  if (!rows.length) return;
  let records = {};
  try {
    const answer = await getJson('/api/projects/filtered?active_only=false');
    for (const record of answer.projects || []) records[record.dev_project] = record;
  } catch {
    return;  // the list still shows what the session knows
  }
  for (const row of rows) {
    const cell = row.querySelector('.state-cell');
    const record = records[row.dataset.project];
    if (!record) cell.append(' ', el('span', { class: 'badge badge-warn', text: 'folder missing' }));
    else if (record.is_trashed) cell.append(' ', el('span', { class: 'badge badge-danger', text: 'In trash' }));
  }
}

markStates();
