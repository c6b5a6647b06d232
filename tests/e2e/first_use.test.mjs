// The path a new user takes through the workbench's own pages: create one project of
// each type, read each readiness badge and why, take a snapshot, trash and restore a
// project, and see the trash button follow the trash; plus the toasts, the repository
// fact, the two pages of a project, the folding next-steps box of a preview, a React
// edit compared and shown as a page, and a mistyped address.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { useWorkbench, openPage } from './harness.mjs';

const workbench = useWorkbench();
const TYPES = ['react', 'html', 'gallery', 'tutorial'];
const idOf = (type) => `first-${type}`;
const row = (page, id) => page.locator(`.project-row[data-project="${id}"]`);

async function createThroughForm(type) {
  const { page, context } = await openPage(workbench.browser, `${workbench.server.baseUrl}/`);
  await page.fill('[name="projectName"]', `First ${type}`);
  await page.selectOption('[name="projectType"]', type);
  await page.fill('[name="devProject"]', idOf(type));
  await Promise.all([
    page.waitForURL(`**/project/${idOf(type)}`, { timeout: 30000 }),
    page.click('button[type="submit"]'),
  ]);
  return { page, context };
}

async function registry() {
  const answer = await fetch(`${workbench.server.baseUrl}/api/projects`);
  return (await answer.json()).projects;
}

// Actions on the dashboard reload it once the server has answered.
async function act(page, id, action) {
  await Promise.all([
    page.waitForNavigation({ waitUntil: 'load' }),
    row(page, id).locator(`button[data-action="${action}"]`).click(),
  ]);
}

test('each new project lands on its summary, which links to its dashboard and says how ready it is', async () => {
  for (const type of TYPES) {
    const { page, context } = await createThroughForm(type);
    const id = idOf(type);
    const toDashboard = page.locator('.page-actions [data-page-link="dashboard"]');
    assert.equal(await toDashboard.getAttribute('href'), `/dashboard/project/${id}`);
    assert.match(await page.locator('.breadcrumb').innerText(), /Project summary/);
    await page.locator('[data-readiness-live] .readiness-badge').waitFor();
    const record = (await registry())[id];
    const badge = await page.locator('[data-readiness-live] .readiness-badge').innerText();
    // Every starter is ready at once except React, which waits for its packages.
    assert.equal(badge, type === 'react' ? 'Needs install' : 'Ready');
    assert.equal(record.is_ready, type !== 'react');
    // No GitLab host was given: the fact says so instead of showing "git@:/…".
    const repository = await page.locator('[data-repo-url]').innerText();
    assert.match(repository, /no remote set/);
    assert.match(repository, /remote set-url origin/);
    assert.doesNotMatch(repository, /git@:\//);
    await context.close();
  }
});

test('the dashboard badge gives the reason the registry has for every project', async () => {
  const { page, context, consoleErrors } = await openPage(workbench.browser, `${workbench.server.baseUrl}/dashboard`);
  const records = await registry();
  for (const type of TYPES) {
    const id = idOf(type);
    const record = records[id];
    const cell = row(page, id).locator('[data-readiness]');
    const badge = cell.locator('.readiness-badge');
    const title = await badge.getAttribute('title');
    assert.ok(title && title.includes(type === 'gallery' ? record.source_dir : record.project_dir), `${id}: ${title}`);
    if (record.is_ready) {
      assert.equal(await badge.innerText(), 'Ready');
      continue;
    }
    const reason = await cell.locator('.readiness-reason').innerText();
    assert.ok(reason.trim().length > 20, `${id} has no reason: "${reason}"`);
    assert.equal(type, 'react', `${id} is not ready`);
    assert.equal(record.needs_install, true);
    assert.equal(await badge.innerText(), 'Needs install');
    assert.ok(reason.includes(`cd ${record.project_dir} && npm install`), reason);
  }
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

test('the project dashboard explains exportable and deployable and takes a labelled snapshot', async () => {
  const id = idOf('html');
  const { page, context, consoleErrors } = await openPage(workbench.browser, `${workbench.server.baseUrl}/dashboard/project/${id}`);
  assert.equal(await page.locator('.page-actions [data-page-link="summary"]').getAttribute('href'), `/project/${id}`);
  const notes = await page.locator('.stat-note').allInnerTexts();
  assert.equal(notes.length, 2);
  assert.match(notes.join(' '), /Backups|backup/);
  assert.match(notes.join(' '), /Publish|publish/);

  const panel = page.locator('#project-time-machine');
  assert.match(await panel.locator('.tm-label-hint').innerText(), /left empty it is ui/);
  await panel.locator('[data-tm="snapshot-form"] input[name="label"]').fill('before-edit');
  await panel.locator('[data-tm="snapshot-form"] button[type="submit"]').click();
  await panel.locator('[data-tm="status"]', { hasText: 'Snapshot before-edit_' }).waitFor();
  const mark = panel.locator('tbody tr button[data-tm-do="mark"]');
  assert.equal(await mark.innerText(), 'Mark as milestone');

  // With one snapshot, comparing fails: the message appears away from the button.
  const compare = panel.locator('[data-tm-action="compare"]');
  await compare.click();
  const toast = page.locator('#toasts .toast-error', { hasText: 'Need at least two snapshots' });
  await toast.waitFor();
  const a = await compare.boundingBox();
  const b = await toast.boundingBox();
  const overlaps = a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  assert.equal(overlaps, false, 'the toast covers the button that produced it');
  // The refused comparison is logged by the browser as a failed request; nothing else may be.
  assert.deepEqual(consoleErrors.filter((text) => !/status of 400/.test(text)), []);
  await context.close();
});

test('toasts: one region, newest on top, three at most, each can be dismissed', async () => {
  const { page, context } = await openPage(workbench.browser, `${workbench.server.baseUrl}/dashboard`);
  await page.evaluate(async () => {
    const { toast } = await import('/static/js/ui.js');
    for (let i = 1; i <= 5; i += 1) toast(`message ${i}`, 'info', 60000);
  });
  const texts = await page.locator('#toasts .toast .toast-text').allInnerTexts();
  assert.deepEqual(texts, ['message 5', 'message 4', 'message 3']);
  await page.locator('#toasts .toast', { hasText: 'message 4' }).locator('.toast-close').click();
  assert.deepEqual(await page.locator('#toasts .toast .toast-text').allInnerTexts(), ['message 5', 'message 3']);
  await context.close();
});

test('trash and restore from the dashboard; the empty-trash button follows the trash', async () => {
  const id = idOf('tutorial');
  const { page, context, consoleErrors } = await openPage(workbench.browser, `${workbench.server.baseUrl}/dashboard`);
  const emptyTrash = page.locator('#empty-trash');
  assert.equal(await emptyTrash.isDisabled(), true, 'nothing in the trash yet');

  // Cancelling a confirmation still answers.
  page.once('dialog', (dialog) => dialog.dismiss());
  await row(page, id).locator('button[data-action="trash"]').click();
  await page.locator('#toasts .toast', { hasText: 'Nothing was changed' }).waitFor();

  page.on('dialog', (dialog) => dialog.accept());
  await act(page, id, 'trash');
  assert.equal(await row(page, id).getAttribute('data-trashed'), 'true');
  assert.equal(await emptyTrash.isDisabled(), false);
  // The message of the action is still there after the reload.
  await page.locator('#toasts .toast-ok').first().waitFor();

  await act(page, id, 'restore');
  assert.equal(await row(page, id).getAttribute('data-trashed'), 'false');
  assert.equal(await emptyTrash.isDisabled(), true);
  assert.equal((await registry())[id].is_trashed, false);
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

test('the actions of a dashboard row stay reachable at phone width', async () => {
  const context = await workbench.browser.newContext({ viewport: { width: 390, height: 844 } });
  const page = await context.newPage();
  await page.goto(`${workbench.server.baseUrl}/dashboard`);
  const id = idOf('react');
  for (const selector of ['button[data-action="switch"]', 'button[data-action="trash"]', '[data-readiness] .readiness-badge']) {
    const box = await row(page, id).locator(selector).boundingBox();
    assert.ok(box && box.x >= 0 && box.x + box.width <= 390, `${selector} lies outside the screen: ${JSON.stringify(box)}`);
  }
  const scrolls = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(scrolls <= 390, `the page scrolls sideways (${scrolls}px)`);
  await context.close();
});

test('the next-steps box of a preview starts folded after the first visit and remembers a choice', async () => {
  const id = idOf('html');
  const { page, context } = await openPage(workbench.browser);
  await page.setViewportSize({ width: 1366, height: 768 });
  const url = `http://${id}.localhost:${workbench.server.port}/`;
  const box = page.locator('#orvex-next-steps');
  await page.goto(url);
  await box.waitFor();
  assert.equal(await box.evaluate((n) => n.classList.contains('orvex-ns--collapsed')), false, 'first visit shows the steps');
  await page.reload();
  await box.waitFor();
  assert.equal(await box.evaluate((n) => n.classList.contains('orvex-ns--collapsed')), true, 'later visits start folded');
  await box.locator('.orvex-ns__toggle').click();
  await page.reload();
  await box.waitFor();
  assert.equal(await box.evaluate((n) => n.classList.contains('orvex-ns--collapsed')), false, 'an opened box stays open');
  // The box sits in the page's flow, where it covers nothing.
  assert.equal(await box.evaluate((n) => getComputedStyle(n).position), 'relative');
  // The tutorial's views borrow the box, so its preview shows it wherever it lands; the
  // choice is kept per project, so the tutorial's first visit shows the steps.
  for (const [view, folded] of [['', false], ['timeline/', true]]) {
    await page.goto(`http://${idOf('tutorial')}.localhost:${workbench.server.port}/${view}`);
    await box.waitFor();
    assert.match(await box.textContent(), /tutorial builder/);
    assert.equal(await box.evaluate((n) => n.classList.contains('orvex-ns--collapsed')), folded, `tutorial /${view}`);
  }
  await context.close();
});

test('the system time machine says what this installation keeps', async () => {
  const { page, context, consoleErrors } = await openPage(workbench.browser, `${workbench.server.baseUrl}/time-machine`);
  const here = page.locator('#tm-kept-here');
  await here.filter({ hasText: /No snapshot yet|holds/ }).waitFor();
  await page.locator('#system-time-machine [data-tm="snapshot-form"] button[type="submit"]').click();
  await here.filter({ hasText: /holds \d+ files?/ }).waitFor();
  const snapshots = await (await fetch(`${workbench.server.baseUrl}/api/orvex/time-machine/snapshots`)).json();
  const newest = snapshots.snapshots.reduce((a, b) => (a.timestamp > b.timestamp ? a : b));
  assert.match(await here.innerText(), new RegExp(`holds ${newest.files_count} file`));
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

test('a failed validation category shows its checks with the commands that fix them', async () => {
  const { page, context } = await openPage(workbench.browser, `${workbench.server.baseUrl}/validation`);
  await page.locator('#validation-categories:not([hidden])').waitFor({ timeout: 30000 });
  const report = await (await fetch(`${workbench.server.baseUrl}/api/validation/run`)).json();
  for (const result of report.results) {
    const item = page.locator(`.category[data-category="${result.name}"]`);
    const details = item.locator('details.checks');
    assert.equal(await details.evaluate((d) => d.open), !result.passed, result.name);
    await details.evaluate((d) => { d.open = true; });
    assert.ok((await details.locator('li').count()) > 0, `${result.name} lists no check`);
    if (!result.passed) assert.ok((await details.locator('code.fix').count()) > 0, `${result.name} gives no fix`);
  }
  // The test HOME has no ~/.ssh: with no agent either, the SSH category names that very check.
  const sshResult = report.results.find((r) => r.name === 'SSH Configuration');
  if (sshResult.message.startsWith('0/2')) {
    const ssh = page.locator('.category[data-category="SSH Configuration"]');
    assert.match(await ssh.locator('.failed-list').innerText(), /~\/\.ssh folder is missing[\s\S]*ssh-keygen/);
  }
  await context.close();
});

test('a React edit is snapshotted, compared and shown as a page with a way back', async () => {
  const id = idOf('react');
  const { page, context, consoleErrors } = await openPage(workbench.browser, `${workbench.server.baseUrl}/dashboard/project/${id}`);
  const panel = page.locator('#project-time-machine');
  const snapshot = async (label) => {
    await panel.locator('[data-tm="snapshot-form"] input[name="label"]').fill(label);
    await panel.locator('[data-tm="snapshot-form"] button[type="submit"]').click();
    await panel.locator('[data-tm="status"]', { hasText: `Snapshot ${label}_` }).waitFor();
  };
  await snapshot('start');
  const app = join(workbench.server.dataRoot, 'data', id, 'source', 'src', 'App.jsx');
  writeFileSync(app, `${readFileSync(app, 'utf8')}\n// edited on first use\n`);
  await snapshot('edited');

  await panel.locator('[data-tm-action="compare"]').click();
  const compare = panel.locator('[data-tm="compare"]');
  await compare.locator('.tm-summary').waitFor();
  assert.equal(await compare.locator('[data-tm-count="modified"]').innerText(), '1 modified');
  const changed = compare.locator('tr[data-path="source/src/App.jsx"]');
  await changed.locator('[data-tm-do="diff"]').click();
  const address = await page.locator('#tm-diff-dialog [data-tm-diff-page]').getAttribute('href');

  const diffPage = await context.newPage();
  await diffPage.goto(workbench.server.baseUrl + address);
  assert.match(await diffPage.title(), /Diff source\/src\/App\.jsx/);
  assert.match(await diffPage.locator('table.diff').innerText(), /edited\son\sfirst\suse/);
  assert.match(await diffPage.locator('.tm-legend').innerText(), /added in the newer snapshot/);
  await Promise.all([diffPage.waitForURL(new RegExp(`/dashboard/project/${id}`)), diffPage.locator('.tm-reader-aids nav a').click()]);
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

test('a mistyped address shows the styled page in a browser and JSON to API clients', async () => {
  const { page, context } = await openPage(workbench.browser);
  const answer = await page.goto(`${workbench.server.baseUrl}/dashbord`);
  assert.equal(answer.status(), 404);
  assert.equal(await page.locator('h1').innerText(), 'Page not found');
  assert.match(await page.locator('.subtitle').innerText(), /\/dashbord/);
  await Promise.all([page.waitForURL('**/dashboard'), page.locator('a[href="/dashboard"].btn').click()]);
  await context.close();

  const api = await fetch(`${workbench.server.baseUrl}/dashbord`, { headers: { Accept: 'application/json' } });
  assert.equal(api.status, 404);
  assert.deepEqual(await api.json(), { detail: 'Not Found' });
});
