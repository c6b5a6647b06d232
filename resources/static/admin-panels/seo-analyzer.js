// SEO panel: the analysis of the project's pages (tags found, heading keywords, score),
// the audits of each page the preview serves (worst first), and forms that rewrite the
// title, metadata, social tags and breakpoints of this page.
import { api, el, panelRoot, projectApi, setStatus } from './panel-kit.js';

const panel = panelRoot('seo-analyzer');

const FIELDSETS = [
  { legend: 'Title and metadata', endpoint: 'update-meta-tags', fields: [
    ['title', 'Title', () => document.title],
    ['description', 'Description', () => metaContent('name', 'description')],
    ['keywords', 'Keywords (comma separated)', () => metaContent('name', 'keywords')],
    ['author', 'Author', () => metaContent('name', 'author')]] },
  { legend: 'Social media (Open Graph)', endpoint: 'update-social-tags', fields: [
    ['og_title', 'Share title', () => metaContent('property', 'og:title')],
    ['og_description', 'Share description', () => metaContent('property', 'og:description')],
    ['og_image', 'Share image address', () => metaContent('property', 'og:image')]] },
  { legend: 'Responsive breakpoints', endpoint: 'update-breakpoints', dropEmpty: true, fields: [
    ['mobile_max', 'Mobile up to', () => cssVariable('--mobile-max')],
    ['tablet_min', 'Tablet from', () => cssVariable('--tablet-min')],
    ['tablet_max', 'Tablet up to', () => cssVariable('--tablet-max')],
    ['desktop_min', 'Desktop from', () => cssVariable('--desktop-min')],
    ['max_width', 'Content width at most', () => cssVariable('--content-max-width')]] },
];

function metaContent(attribute, key) {
  return document.head?.querySelector(`meta[${attribute}="${key}"]`)?.getAttribute('content') || '';
}

function cssVariable(name) {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
}

function tagList(label, values) {
  return el('li', {},
    el('span', {}, el('strong', { text: label }), el('br'),
      el('span', { class: 'oap-muted', text: values.length ? values.join(' · ') : 'none found' })),
    el('span', { class: values.length ? 'oap-pass' : 'oap-fail', text: values.length ? `${values.length} found` : 'Missing' }));
}

function showAnalysis(result) {
  const tags = result.meta_tags || {};
  const keywords = result.top_keywords || [];
  panel.root.querySelector('[data-analysis]').replaceChildren(
    el('p', {}, el('span', { class: 'oap-score', text: `${result.seo_score}/100` }),
      `SEO score over ${result.files_scanned} file(s) of the project.`),
    el('ul', { class: 'oap-list' },
      tagList('Titles', tags.title || []), tagList('Descriptions', tags.description || []),
      tagList('Keywords', tags.keywords || []), tagList('Social titles', tags.og_title || []),
      tagList('Social descriptions', tags.og_description || [])),
    el('p', { class: 'oap-muted', text: keywords.length ? 'Most frequent words in the headings:' : 'No heading words to count yet.' }),
    el('ul', { class: 'oap-chips' }, keywords.map((k) => el('li', { text: `${k.word} (${k.count})` }))));
}

const AUDIT_NAMES = {
  'document-title': 'Page title', 'meta-description': 'Meta description', 'is-crawlable': 'Search engines may index it',
  'link-text': 'Descriptive link texts', 'crawlable-anchors': 'Links crawlers can follow', 'image-alt': 'Image alt texts',
  hreflang: 'Valid hreflang', canonical: 'Valid canonical link', 'html-lang': 'Page language (advice)',
  viewport: 'Viewport for phones (advice)', 'one-h1': 'One h1 heading (advice)',
};

function failedAudit(result) {
  return el('li', { 'data-audit': result.id },
    el('span', {},
      el('strong', { text: AUDIT_NAMES[result.id] || result.id }), ' ', el('code', { text: result.id }), el('br'),
      el('span', { text: result.fix }),
      result.items.length ? el('ul', { style: 'margin: 4px 0 0; padding-left: 18px; font-size: 12px; overflow-wrap: anywhere' }, result.items.map((item) => el('li', {}, el('code', { text: item })))) : ''),
    el('span', { class: 'oap-fail', text: 'Failed' }));
}

function pageAudits(entry, open) {
  const failed = entry.results.filter((r) => !r.passed);
  const passed = entry.results.filter((r) => r.passed);
  const summary = failed.length
    ? `${failed.length} of ${entry.results.length} audits failed`
    : `all ${entry.results.length} audits passed`;
  return el('details', { 'data-page': entry.page, open: open && failed.length > 0 },
    el('summary', {}, el('code', { text: entry.page }), ` · ${summary}`),
    el('ul', { class: 'oap-list' }, failed.map(failedAudit),
      passed.length ? el('li', { class: 'oap-muted' }, `Passed: ${passed.map((r) => AUDIT_NAMES[r.id] || r.id).join(', ')}`) : ''));
}

function showAudits(audits = []) {
  const pages = audits.filter((entry) => entry.results.some((r) => !r.passed)).length;
  panel.root.querySelector('[data-audits]').replaceChildren(
    el('p', { class: 'oap-muted', 'data-audit-summary': '',
      text: audits.length
        ? `Audits of the ${audits.length} page(s) the preview serves, worst first: ${pages} with something to fix.`
        : 'The preview serves no pages to audit.' }),
    ...audits.map((entry, index) => pageAudits(entry, index === 0)));
}

async function analyse() {
  const { root, status } = panel;
  const button = root.querySelector('[data-action=refresh]');
  button.disabled = true;
  setStatus(status, "Analysing the project's pages…", 'busy');
  try {
    const result = await api(projectApi('seo-analysis'));
    showAnalysis(result);
    showAudits(result.audits);
    setStatus(status, 'Analysis done. Edit the tags of this page below.', 'ok');
  } catch (error) {
    setStatus(status, `The analysis failed: ${error.message}`, 'error');
  } finally {
    button.disabled = false;
  }
}

function fieldsetOf(set) {
  const inputs = set.fields.map(([name, label, current]) =>
    el('label', {}, label, el('input', { type: 'text', name, value: current(), autocomplete: 'off' })));
  const note = el('span', { class: 'oap-muted', role: 'status' });
  const save = el('button', { type: 'button', class: 'oap-btn', text: 'Save' });
  save.addEventListener('click', () => saveFieldset(set, inputs, save, note));
  return el('fieldset', { 'data-endpoint': set.endpoint }, el('legend', { text: set.legend }),
    el('div', { class: 'oap-form' }, inputs), el('p', { class: 'oap-actions' }, save, note));
}

async function saveFieldset(set, labels, button, note) {
  const values = {};
  for (const label of labels) {
    const input = label.querySelector('input');
    if (!(set.dropEmpty && input.value.trim() === '')) values[input.name] = input.value.trim();
  }
  button.disabled = true;
  note.textContent = 'Saving…';
  try {
    await api(projectApi(set.endpoint), { method: 'POST', json: values });
    note.textContent = 'Saved to the page. Reload to see it; tags the page does not have are not added.';
    analyse();
  } catch (error) {
    note.textContent = `Not saved: ${error.message}`;
  } finally {
    button.disabled = false;
  }
}

if (panel) {
  const form = panel.root.querySelector('[data-edit]');
  form.replaceChildren(...FIELDSETS.map(fieldsetOf));
  form.addEventListener('submit', (event) => event.preventDefault());
  form.hidden = false;
  panel.root.querySelector('[data-action=refresh]').addEventListener('click', analyse);
  analyse();
}
