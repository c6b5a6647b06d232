// A status line and a progress bar for long actions: `working` shows the bar while the
// action runs and turns any failure into a sentence on the status line.
import { ApiError } from './api.js';
import { withBusy } from './ui.js';

export function workStatus({ status, progress, progressText }) {
  function say(text, kind = 'info') {
    status.textContent = text;
    status.className = `bk-status${kind === 'error' ? ' is-error' : kind === 'ok' ? ' is-ok' : ''}`;
    status.hidden = false;
  }

  async function working(trigger, text, work) {
    progressText.textContent = text;
    progress.hidden = false;
    try {
      return await withBusy(trigger, work);
    } catch (err) {
      say(err instanceof ApiError ? err.message : `Something went wrong: ${err.message}`, 'error');
      return null;
    } finally {
      progress.hidden = true;
    }
  }

  return { say, working };
}
