// The time machine in a real browser: a project's dashboard panel (snapshot, edit,
// snapshot, compare, diff, report, restore, undo, milestones, prune) and the system page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, launchBrowser, openPage } from './harness.mjs';

let server;
let browser;
const project = 'tm-site';
const source = () => join(server.dataRoot, 'data', project, 'source');

before(async () => {
  server = await startServer({
    prepare(dataRoot) {
      const dir = join(dataRoot, 'data', project);
      mkdirSync(join(dir, 'source'), { recursive: true });
      mkdirSync(join(dataRoot, 'data', `${project}_trip`), { recursive: true });
      writeFileSync(join(dir, 'orvex_blotter.json'),
        JSON.stringify({ dev_project: project, project_type: 'html', project_name: project }));
      writeFileSync(join(dir, 'source', 'index.html'), '<h1>First</h1>\n<p>kept</p>\n');
      mkdirSync(join(dataRoot, 'templates'), { recursive: true });
      writeFileSync(join(dataRoot, 'templates', 'page.html'), '<p>one</p>\n');
    },
  });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Opens a page that answers dialogs, and records the time machine's failed calls.
async function open(path) {
  const opened = await openPage(browser);
  opened.failedCalls = [];
  opened.page.on('dialog', (dialog) => dialog.accept(dialog.type() === 'prompt' ? 'release' : undefined));
  opened.page.on('response', (response) => {
    if (response.url().includes('time-machine') && response.status() >= 400) {
      opened.failedCalls.push(`${response.status()} ${response.url()}`);
    }
  });
  await opened.page.goto(server.baseUrl + path, { waitUntil: 'load' });
  return opened;
}

const scriptErrors = (errors) => errors.filter((text) => !text.startsWith('Failed to load resource'));

async function takeSnapshot(panel, label) {
  const rows = await panel.locator('[data-tm="list"] tr').count();
  await panel.locator('input[name="label"]').fill(label);
  await panel.locator('[data-tm="snapshot-form"] button[type="submit"]').click();
  await panel.locator('[data-tm="list"] tr').nth(rows).waitFor();
  await panel.locator('[data-tm="status"]', { hasText: `Snapshot ${label}_` }).waitFor();
}

test('project panel: snapshot, edit, snapshot, compare, diff, report, restore and undo', async () => {
  const { page, context, consoleErrors, failedCalls } = await open(`/dashboard/project/${project}`);
  const panel = page.locator('#project-time-machine');
  await panel.locator('[data-tm="empty"]').waitFor();

  await takeSnapshot(panel, 'before');
  writeFileSync(join(source(), 'index.html'), '<h1>Second</h1>\n<p>kept</p>\n<p>added</p>\n');
  writeFileSync(join(source(), 'style.css'), 'p { color: red; }\n');
  await takeSnapshot(panel, 'after');
  assert.equal(await panel.locator('[data-tm="list"] tr').count(), 2);
  assert.match(await panel.locator('[data-tm="list"] tr').first().innerText(), /after_/);

  await panel.locator('[data-tm-action="compare"]').click();
  const compare = panel.locator('[data-tm="compare"]');
  await compare.locator('.tm-summary').waitFor();
  assert.equal(await compare.locator('[data-tm-count="added"]').innerText(), '1 added');
  assert.equal(await compare.locator('[data-tm-count="modified"]').innerText(), '1 modified');
  const modified = compare.locator('tr[data-path="source/index.html"]');
  assert.match(await modified.innerText(), /\+2\s+−1\s+1 hunk/);

  // The side-by-side diff in the dialog, and the same diff as a page of its own.
  await modified.locator('[data-tm-do="diff"]').click();
  const dialog = page.locator('#tm-diff-dialog');
  await dialog.locator('table.diff').waitFor();
  assert.match(await dialog.locator('h2').innerText(), /Diff: source\/index\.html/);
  assert.ok(await dialog.locator('.diff_chg, .diff_add').count() > 0, 'changes are marked');
  const diffAddress = await dialog.locator('[data-tm-diff-page]').getAttribute('href');
  await dialog.locator('[data-tm-close]').click();
  const diffPage = await context.newPage();
  await diffPage.goto(server.baseUrl + diffAddress);
  assert.equal(await diffPage.locator('h3').innerText(), 'Diff: source/index.html');
  assert.match(await diffPage.locator('table.diff').innerText(), /Second/);
  await diffPage.close();

  // The saved report opens from its link.
  await panel.locator('[data-tm-action="report"]').click();
  const reportLink = panel.locator('[data-tm-report]');
  await reportLink.waitFor();
  const reportPage = await context.newPage();
  await reportPage.goto(server.baseUrl + await reportLink.getAttribute('href'));
  assert.equal(await reportPage.locator('h1').innerText(), 'ORVEX Change Report');
  assert.match(await reportPage.locator('body').innerText(), /Files Modified: 1/);
  const background = await reportPage.locator('.diff_add, .diff_chg').first()
    .evaluate((node) => getComputedStyle(node).backgroundColor);
  assert.notEqual(background, 'rgba(0, 0, 0, 0)', 'the report stylesheet colours the changes');
  await reportPage.close();

  // Restore the file from the earlier snapshot, then undo that.
  await modified.locator('[data-tm-do="restore"]').click();
  await panel.locator('[data-tm="undo"] [data-tm-do="undo"]').waitFor();
  assert.equal(readFileSync(join(source(), 'index.html'), 'utf8'), '<h1>First</h1>\n<p>kept</p>\n');
  assert.ok(existsSync(join(source(), 'index.html.backup')));
  await panel.locator('[data-tm="undo"] [data-tm-do="undo"]').click();
  await panel.locator('[data-tm="status"]', { hasText: 'Undid the restore' }).waitFor();
  assert.equal(readFileSync(join(source(), 'index.html'), 'utf8'), '<h1>Second</h1>\n<p>kept</p>\n<p>added</p>\n');

  assert.deepEqual(failedCalls, []);
  assert.deepEqual(scriptErrors(consoleErrors), []);
  await context.close();
});

test('project panel: milestones survive pruning and cannot be deleted', async () => {
  const { page, context, consoleErrors } = await open(`/dashboard/project/${project}`);
  const panel = page.locator('#project-time-machine');
  await panel.locator('[data-tm="list"] tr').first().waitFor();
  const rows = panel.locator('[data-tm="list"] tr');
  const oldest = rows.last();
  const oldestId = await oldest.getAttribute('data-id');
  await oldest.locator('[data-tm-do="mark"]').click();
  await panel.locator(`tr[data-id="${oldestId}"] .badge`, { hasText: 'Milestone' }).waitFor();
  assert.ok(await panel.locator(`tr[data-id="${oldestId}"] [data-tm-do="delete"]`).isDisabled());

  await panel.locator('[data-tm="keep-last"]').fill('0');
  await panel.locator('[data-tm-action="prune"]').click();
  await panel.locator('[data-tm="status"]', { hasText: 'Pruned 1 snapshot' }).waitFor();
  await rows.nth(1).waitFor({ state: 'detached' });
  assert.equal(await rows.count(), 1);
  assert.equal(await rows.first().getAttribute('data-id'), oldestId);
  const milestones = JSON.parse(readFileSync(join(server.dataRoot, 'data', project, 'change_tracking', 'MILESTONES.json'), 'utf8'));
  assert.equal(milestones[0].note, 'release');

  await panel.locator('[data-tm-action="compare"]').click();
  await panel.locator('[data-tm="status"]', { hasText: 'Need at least two snapshots' }).waitFor();
  assert.deepEqual(scriptErrors(consoleErrors), []);
  await context.close();
});

test('system page: snapshot, compare, report and restore of the system files', async () => {
  const { page, context, consoleErrors, failedCalls } = await open('/time-machine');
  const panel = page.locator('#system-time-machine');
  await panel.locator('[data-tm="empty"]').waitFor();
  await takeSnapshot(panel, 'system');
  writeFileSync(join(server.dataRoot, 'templates', 'page.html'), '<p>two</p>\n');
  await takeSnapshot(panel, 'edited');

  await panel.locator('[data-tm-action="compare"]').click();
  const row = panel.locator('[data-tm="compare"] tr[data-path="templates/page.html"]');
  await row.waitFor();
  await row.locator('[data-tm-do="diff"]').click();
  await page.locator('#tm-diff-dialog table.diff').waitFor();
  await page.locator('#tm-diff-dialog [data-tm-close]').click();

  await panel.locator('[data-tm-action="report"]').click();
  const link = panel.locator('[data-tm-report]');
  await link.waitFor();
  const report = await context.newPage();
  const answer = await report.goto(server.baseUrl + await link.getAttribute('href'));
  assert.equal(answer.status(), 200);
  assert.equal(await report.locator('h1').innerText(), 'ORVEX System Change Report');
  await report.close();

  await row.locator('[data-tm-do="restore"]').click();
  await panel.locator('[data-tm="undo"] [data-tm-do="undo"]').waitFor();
  assert.equal(readFileSync(join(server.dataRoot, 'templates', 'page.html'), 'utf8'), '<p>one</p>\n');
  assert.deepEqual(failedCalls, []);
  assert.deepEqual(scriptErrors(consoleErrors), []);
  await context.close();
});
