// The time-machine panel of a project's dashboard: snapshots of the project's
// source files, their comparison, diffs, reports and file restores.

import { mountTimeMachine } from './time-machine-ui.js';

mountTimeMachine(document.getElementById('project-time-machine'));
