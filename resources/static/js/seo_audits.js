// The SEO card of a project's dashboard: the score of the analysis and the audits of each
// page the preview serves, worst pages first, each failed audit with its fix and the
// elements at fault.
import { getJson } from './api.js';

const card = document.getElementById('seo-audits');

function node(tag, attrs = {}, ...children) {
  const element = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs)) {
    if (key === 'text') element.textContent = value;
    else if (value !== false && value !== undefined) element.setAttribute(key, value === true ? '' : value);
  }
  element.append(...children.flat().filter((child) => child !== ''));
  return element;
}

function failedAudit(result) {
  return node('li', { 'data-audit': result.id },
    node('strong', {}, node('code', { text: result.id })), ' ',
    node('span', { text: result.fix }),
    result.items.length
      ? node('ul', { style: 'margin: 4px 0 8px; padding-left: 18px; font-size: 12px; overflow-wrap: anywhere' }, result.items.map((item) => node('li', {}, node('code', { text: item }))))
      : '');
}

function pageEntry(entry, open) {
  const failed = entry.results.filter((result) => !result.passed);
  const badge = failed.length
    ? node('span', { class: 'badge badge-danger', text: `${failed.length} to fix` })
    : node('span', { class: 'badge badge-ok', text: 'all passed' });
  return node('details', { 'data-page': entry.page, open: open && failed.length > 0 },
    node('summary', {}, node('code', { text: entry.page }), ' ', badge),
    failed.length ? node('ul', {}, failed.map(failedAudit)) : '');
}

function show(result) {
  const score = card.querySelector('[data-seo="score"]');
  score.textContent = `Score ${result.seo_score}/100`;
  score.hidden = false;
  const audits = result.audits || [];
  const toFix = audits.filter((entry) => entry.results.some((r) => !r.passed)).length;
  card.querySelector('[data-seo="status"]').textContent = audits.length
    ? `${audits.length} page(s) audited, ${toFix} with something to fix.`
    : 'The preview serves no pages to audit yet.';
  card.querySelector('[data-seo="pages"]').replaceChildren(...audits.map((entry, index) => pageEntry(entry, index === 0)));
}

async function load() {
  const status = card.querySelector('[data-seo="status"]');
  status.textContent = 'Auditing the pages…';
  try {
    show(await getJson(card.dataset.seoApi));
  } catch (error) {
    status.textContent = `The pages could not be audited: ${error.message}`;
  }
}

if (card) {
  card.querySelector('[data-seo="refresh"]').addEventListener('click', load);
  load();
}
