// System validation page: runs the readiness checks on the server and shows the
// score, its band and every category with how many of its checks passed.

import { getJson } from './api.js';
import { el, withBusy } from './ui.js';
import { CHECKS, failedChecks } from './validation_checks.js';

// What each category looks at, in the words of this page.
const ABOUT = {
  'System Requirements': 'The C++ runtime, the platform, and git, ssh and ssh-keygen on the search path.',
  'System Performance': 'Memory and processor time of ORVEX, other ORVEX processes, and free disk space.',
  'Architecture': 'The data, templates and static folders, the orvex program, the build script and the main pages.',
  'Templates': 'Every page template can be read and uses valid template syntax.',
  'Project Structure': 'The React starter template and its files, and the projects in the data folder.',
  'SSH Configuration': 'Your ~/.ssh folder, its public keys, and a running SSH agent (one of these is enough).',
  'Node.js Environment': 'node and npm, used to build React projects (one of the two is enough).',
};

const VERDICT = {
  excellent: 'ORVEX is ready for takeoff!',
  good: 'ORVEX is ready with minor issues',
  fair: 'ORVEX has some issues but will still work',
  poor: 'ORVEX has significant issues',
};

const RING = 2 * Math.PI * 52;
const $ = (id) => document.getElementById(id);

// "3/5 template checks passed" -> {passed: 3, total: 5}; null for a message without counts.
export function countsOf(message) {
  const match = /^(\d+)\/(\d+)\s/.exec(String(message ?? ''));
  return match ? { passed: Number(match[1]), total: Number(match[2]) } : null;
}

function showState(state) {
  $('validation-running').hidden = state !== 'running';
  $('validation-score').hidden = state !== 'done';
  $('validation-error').hidden = state !== 'error';
  if (state !== 'done') $('validation-categories').hidden = true;
}

function renderScore(report) {
  const score = Number(report.score ?? 0);
  const status = String(report.status ?? 'poor');
  const summary = $('validation-summary');
  summary.className = `card band-${status}`;
  $('score-figure').textContent = `${score}%`;
  $('score-ring').setAttribute('aria-label', `Readiness score ${score}%, ${status}`);
  const arc = $('score-arc');
  arc.style.strokeDasharray = String(RING);
  arc.style.strokeDashoffset = String(RING * (1 - Math.max(0, Math.min(100, score)) / 100));
  $('score-verdict').textContent = `${status.toUpperCase()}! ${VERDICT[status] ?? ''}`;
  $('score-detail').textContent =
    `${report.passed_checks ?? 0} of ${report.total_checks ?? 0} categories passed.`;
  for (const step of document.querySelectorAll('.band-step')) {
    step.classList.toggle('current', step.dataset.band === status);
  }
}

function checkLine({ check, fix }) {
  return el('li', {}, el('span', { text: check }), fix ? el('code', { class: 'fix', text: fix }) : null);
}

// The expandable part of a category: what went wrong (as far as the counts
// tell) and every check with its fix. Failed categories open by themselves.
function checkDetails(result, counts, passed) {
  const missing = counts ? counts.total - counts.passed : (passed ? 0 : 1);
  const title = missing === 0 ? 'What it checks'
    : passed ? `What it checks (${missing} failed, not enough to fail the category)` : 'What failed and how to fix it';
  const box = el('details', { class: 'checks', open: !passed }, el('summary', { text: title }));
  const failed = missing ? failedChecks(result.name, counts) : [];
  if (failed && failed.length) {
    box.append(el('p', { class: 'failed-line', text: failed.length === 1 ? 'Failed check:' : 'Failed checks:' }),
      el('ul', { class: 'check-list failed-list' }, ...failed.map(checkLine)));
    return box;
  }
  if (missing) {
    box.append(el('p', { class: 'failed-line', text: `${missing} of its checks failed; the console where ORVEX runs ` +
      `names ${missing === 1 ? 'it' : 'them'} with ❌ or ⚠️. The checks and their fixes:` }));
  }
  box.append(el('ul', { class: 'check-list' }, ...(CHECKS[result.name] || []).map(checkLine)));
  return box;
}

function categoryItem(result) {
  const passed = Boolean(result.passed);
  const counts = countsOf(result.message);
  const share = counts && counts.total > 0 ? (100 * counts.passed) / counts.total : 0;
  return el('li', { class: `category ${passed ? 'passed' : 'failed'}`, 'data-category': result.name },
    el('span', { class: 'state', 'aria-hidden': 'true', text: passed ? '✓' : '✕' }),
    el('div', {},
      el('h3', { text: result.name }),
      el('p', { class: 'about', text: ABOUT[result.name] ?? '' }),
      checkDetails(result, counts, passed)),
    el('div', { class: 'count' },
      el('span', { class: 'message', text: result.message ?? '' }),
      counts ? el('div', { class: 'meter', 'aria-hidden': 'true' }, el('span', { style: `width:${share}%` })) : null),
    el('span', { class: `badge ${passed ? 'badge-ok' : 'badge-danger'}`, text: passed ? 'Passed' : 'Failed' }));
}

function renderCategories(results) {
  $('category-list').replaceChildren(...(results || []).map(categoryItem));
  $('validation-time').textContent = `Checked at ${new Date().toLocaleTimeString()}`;
  $('validation-categories').hidden = false;
}

async function runValidation() {
  showState('running');
  try {
    const report = await getJson('/api/validation/run');
    renderScore(report);
    renderCategories(report.results);
    showState('done');
  } catch (error) {
    $('validation-error-text').textContent = error.message;
    showState('error');
  }
}

const button = $('run-validation');
button.addEventListener('click', () => withBusy(button, runValidation));
withBusy(button, runValidation);
