// The system time-machine page: the same controls as a project's panel, over
// the workbench's own files (templates, static files, docs, starters and the
// configuration files of the data root).

import { mountTimeMachine } from './time-machine-ui.js';

mountTimeMachine(document.getElementById('system-time-machine'));
