// The system time-machine page: the same controls as a project's panel, over
// the workbench's own files. What a snapshot holds depends on the
// installation, so the page tells what the newest one actually held.

import { mountTimeMachine } from './time-machine-ui.js';

function describeKept(snapshots) {
  const line = document.getElementById('tm-kept-here');
  if (!line) return;
  const newest = snapshots.reduce((a, b) => (String(a.timestamp) > String(b.timestamp) ? a : b), snapshots[0] || null);
  if (!newest) {
    line.textContent = 'No snapshot yet: take one to see how many files this installation keeps.';
    return;
  }
  const n = Number(newest.files_count ?? 0);
  const kind = n <= 14
    ? 'only configuration files at the top of the data folder, so this installation keeps its data apart from the code'
    : 'configuration files and the program files beside the data, so this installation is self-contained';
  line.textContent = `Here, the newest snapshot (${newest.id}) holds ${n} file${n === 1 ? '' : 's'}: ${kind}.`;
}

mountTimeMachine(document.getElementById('system-time-machine'), { onList: describeKept });
