// System health panel: runs the workbench's readiness validator and lists its seven
// check categories with their counts.
import { api, el, setStatus } from './panel-kit.js';

const root = document.getElementById('orvex-health-admin-panel');

function resultRow(result) {
  return el('li', {},
    el('span', {}, el('strong', { text: result.name })),
    el('span', { class: result.passed ? 'oap-pass' : 'oap-fail', text: result.passed ? 'Passed' : 'Needs attention' }),
    el('span', { class: 'oap-muted', text: result.message }));
}

async function run() {
  const status = root.querySelector('.oap-status');
  const summary = root.querySelector('[data-summary]');
  const list = root.querySelector('[data-results]');
  const button = root.querySelector('[data-action=refresh]');
  button.disabled = true;
  setStatus(status, 'Running the readiness validator… this takes a few seconds.', 'busy');
  try {
    const report = await api('/api/validation/run');
    list.replaceChildren(...(report.results || []).map(resultRow));
    summary.replaceChildren(
      el('span', { class: 'oap-score', text: `${report.score}%` }),
      `${report.status.toUpperCase()}: ${report.passed_checks} of ${report.total_checks} categories passed.`);
    summary.hidden = false;
    setStatus(status, 'Validation finished. The self-service helper panel explains how to fix what failed.',
      report.score >= 75 ? 'ok' : '');
  } catch (error) {
    setStatus(status, `The validation could not run: ${error.message}`, 'error');
  } finally {
    button.disabled = false;
  }
}

if (root) {
  root.querySelector('[data-action=refresh]').addEventListener('click', run);
  run();
}
