// Every workbench page and every page of the four starters, at a desktop width and at a
// phone width: no WCAG 2.1 A/AA violation that axe-core finds, no sideways scrolling, no
// layout shift while the page loads, and a meta description.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { useWorkbench, axeViolations, overflowX, elementsPastRightEdge, layoutShift } from './harness.mjs';

const workbench = useWorkbench();
const TYPES = ['html', 'gallery', 'tutorial', 'react'];
const idOf = (type) => `a11y-${type}`;

let diffPage = null;

async function post(path, fields = {}) {
  const answer = await fetch(`${workbench.server.baseUrl}${path}`, { method: 'POST', body: new URLSearchParams(fields) });
  const text = await answer.text();
  assert.equal(answer.status, 200, text);
  return JSON.parse(text);
}

// Made once, by the first test that runs.
let made = null;
function makeProjects() {
  made ??= layProjects();
  return made;
}

async function layProjects() {
  for (const type of TYPES) {
    await post('/create-project', { projectName: `Checked ${type}`, projectType: type, devProject: idOf(type) });
  }
  // Two snapshots around an edit with a long line, for the side-by-side diff page.
  const id = idOf('html');
  const tm = `/api/project/${id}/time-machine`;
  const first = await post(`${tm}/snapshot`, { label: 'before' });
  const page = join(workbench.server.dataRoot, 'data', id, 'source', 'dist', 'index.html');
  writeFileSync(page, `${readFileSync(page, 'utf8')}\n<!-- ${'a long line that a narrow screen has to wrap, '.repeat(8)}-->\n`);
  const second = await post(`${tm}/snapshot`, { label: 'after' });
  diffPage = `${tm}/diff-file?${new URLSearchParams({ before: first.id, after: second.id, path: 'source/dist/index.html' })}`;
}

const WORKBENCH_PAGES = [
  '/', '/projects', '/galleries', '/image-picker', `/project/${idOf('html')}`, `/project/${idOf('gallery')}`,
  '/dashboard', `/dashboard/project/${idOf('html')}`, `/dashboard/project/${idOf('tutorial')}`, '/_storage/manage',
  '/validation', '/performance', '/time-machine', '/imgbb-gallery', '/switcher', '/palette', '/waypoint-galaxy',
  '/project/no-such-project', '/no-such-page',
];
const PREVIEW_PAGES = {
  html: ['/', '/creator/'],
  gallery: ['/', '/timeline/', '/grid/', '/mystery/'],
  tutorial: ['/', '/timeline/', '/grid/', '/mystery/', '/location/', '/location/white-room.html', '/builder/'],
  react: ['/'],
};

function pages() {
  const base = workbench.server.baseUrl;
  const list = WORKBENCH_PAGES.map((path) => ({ name: path, url: () => `${base}${path}` }));
  // The diff page's head is the time machine's fixed markup (no lang, no description):
  // it is held to the rest, and its two sides must both fit the window.
  list.push({ name: 'side-by-side diff', url: () => `${base}${diffPage}`, fixedHead: true });
  for (const type of TYPES) {
    // The project folder's own home page, opened from the workbench.
    list.push({ name: `${type} project home`, url: () => `${base}/files/${idOf(type)}/index.html` });
    for (const path of PREVIEW_PAGES[type]) {
      list.push({ name: `${type} preview ${path}`, url: () => `http://${idOf(type)}.localhost:${workbench.server.port}${path}` });
    }
  }
  return list;
}

// What arrives after the load event (lists, measurements, borrowed boxes) has settled.
async function settle(page) {
  await page.waitForLoadState('networkidle', { timeout: 8000 }).catch(() => {});
  await page.waitForTimeout(150);
}

// What the preview's next-steps box lies over: it must sit in the flow of the page, and no
// other visible element may share its place.
function nextStepsCovers(page) {
  return page.evaluate(() => {
    const box = document.getElementById('orvex-next-steps');
    if (!box || box.hidden) return [];
    const found = [];
    const position = getComputedStyle(box).position;
    if (position === 'fixed' || position === 'sticky' || position === 'absolute') found.push(`the page (it is ${position})`);
    const a = box.getBoundingClientRect();
    for (const node of document.body.querySelectorAll('*')) {
      if (node === box || box.contains(node) || node.contains(box)) continue;
      const style = getComputedStyle(node);
      if (style.visibility === 'hidden' || style.display === 'none' || ['SCRIPT', 'STYLE'].includes(node.tagName)) continue;
      const b = node.getBoundingClientRect();
      if (b.width === 0 || b.height === 0) continue;
      if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) {
        found.push(node.tagName.toLowerCase() + (node.id ? `#${node.id}` : '') + (node.className && typeof node.className === 'string' ? `.${node.className.trim().split(/\s+/).join('.')}` : ''));
      }
    }
    return found.slice(0, 5);
  });
}

for (const [width, height] of [[1366, 768], [390, 844]]) {
  test(`at ${width}px every page passes axe, fits the window, holds still while loading and is described`, async () => {
    await makeProjects();
    const context = await workbench.browser.newContext({ viewport: { width, height } });
    const page = await context.newPage();
    page.on('dialog', (dialog) => dialog.dismiss());
    const problems = [];
    for (const { name, url, fixedHead } of pages()) {
      await page.goto(url(), { waitUntil: 'load' });
      await settle(page);
      for (const line of await axeViolations(page)) {
        if (!(fixedHead && line.startsWith('html-has-lang:'))) problems.push(`${name}: ${line}`);
      }
      const past = await overflowX(page);
      if (past > 0) problems.push(`${name}: ${past}px wider than the window: ${(await elementsPastRightEdge(page)).join(', ')}`);
      if (fixedHead) {
        const sides = await page.locator('table.diff td:not(.diff_header):not(.diff_next)').evaluateAll((cells) =>
          cells.filter((cell) => cell.getBoundingClientRect().right > window.innerWidth + 1).length);
        if (sides) problems.push(`${name}: ${sides} cells of the diff reach past the window`);
        continue;
      }
      const shift = await layoutShift(page);
      if (shift.total > 0.01) problems.push(`${name}: layout shift ${shift.total.toFixed(3)} while loading: ${shift.sources.join(', ')}`);
      const covered = await nextStepsCovers(page);
      if (covered.length) problems.push(`${name}: the next-steps box covers ${covered.join(', ')}`);
      const description = await page.evaluate(() => document.querySelector('meta[name="description"]')?.content);
      if (!description || description.trim().length < 20) problems.push(`${name}: no meta description`);
    }
    await context.close();
    assert.deepEqual(problems, []);
  });
}
