// Project management in a real browser: the dashboard's trash, restore, delete for
// good, empty trash and switch, the module toggles of a project's dashboard, the
// switcher and the local-storage manager, checked against the files on disk.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, launchBrowser, openPage, readJson } from './harness.mjs';

let server;
let browser;
const shots = process.env.ORVEX_SCREENSHOTS || '';

function write(file, text) {
  mkdirSync(join(file, '..'), { recursive: true });
  writeFileSync(file, text);
}

// A project as the creation pipeline leaves it: blotter, a page, a trip folder
// with its tracking file.
function layOut(data, name, extra = {}) {
  write(join(data, name, 'orvex_blotter.json'), JSON.stringify({
    dev_project: name, project_name: `Site ${name}`, project_type: 'html',
    created_at: '2024-05-01T10:00:00.000001', ...extra,
  }, null, 2));
  write(join(data, name, 'index.html'), `<h1>${name}</h1>`);
  write(join(data, `${name}_trip`, 'index.html'), `<h1>${name} preview</h1>`);
  write(join(data, `${name}_trip`, 'orvex_dropper.json'), JSON.stringify({ image_usage: {} }, null, 2));
}

const modules = {
  'folder-size': { enabled: true, version: '1.0.0', name: 'Folder Size', description: 'folder-size module' },
  'seo-analyzer': { enabled: false, version: '1.0.0', name: 'Seo Analyzer', description: 'seo-analyzer module' },
};

before(async () => {
  server = await startServer({
    prepare: async (dataRoot) => {
      const data = join(dataRoot, 'data');
      layOut(data, 'alpha', { admin_modules: modules });
      layOut(data, 'beta');
      layOut(data, 'gamma', { is_trashed: true, 'trash-status': 'trashed', trashed_at: '2024-05-02T10:00:00.000001' });
    },
  });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

const data = () => join(server.dataRoot, 'data');
const blotter = (name) => readJson(join(data(), name, 'orvex_blotter.json'));
const row = (page, name) => page.locator(`.project-row[data-project="${name}"]`);

async function dashboard() {
  const opened = await openPage(browser, `${server.baseUrl}/dashboard`);
  opened.page.on('dialog', (dialog) => dialog.accept());
  return opened;
}

// Row actions reload the page once the server has answered.
async function act(page, name, action) {
  await Promise.all([
    page.waitForNavigation({ waitUntil: 'load' }),
    row(page, name).locator(`button[data-action="${action}"]`).click(),
  ]);
}

test('the dashboard lists every project with its state and counts', async () => {
  const { page, context, consoleErrors } = await dashboard();
  assert.equal(await page.locator('.project-row').count(), 3);
  assert.equal(await row(page, 'gamma').getAttribute('data-trashed'), 'true');
  assert.match(await row(page, 'alpha').innerText(), /html/);
  assert.match(await row(page, 'alpha').innerText(), /Ready/);
  assert.equal(await page.locator('#stat-total').innerText(), '3');
  assert.equal(await page.locator('#stat-active').innerText(), '2');
  assert.equal(await page.locator('#stat-trash').innerText(), '1');
  assert.equal(await page.locator('#stat-trips').innerText(), '3');
  if (shots) await page.screenshot({ path: join(shots, 'dashboard.png'), fullPage: true });
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

test('trash, restore and delete for good from the dashboard', async () => {
  const { page, context, consoleErrors } = await dashboard();
  await act(page, 'beta', 'trash');
  assert.equal(await row(page, 'beta').getAttribute('data-trashed'), 'true');
  let marks = blotter('beta');
  assert.equal(marks.is_trashed, true);
  assert.equal(marks['trash-status'], 'trashed');
  const state = readJson(join(server.dataRoot, '.micro-dot'));
  assert.deepEqual(state.trashed_projects.map((entry) => entry.dev_project), ['beta']);

  await act(page, 'beta', 'restore');
  assert.equal(await row(page, 'beta').getAttribute('data-trashed'), 'false');
  marks = blotter('beta');
  assert.equal(marks.is_trashed, false);
  assert.deepEqual(marks['trash-history'].map((entry) => entry.action), ['trashed', 'active']);
  assert.ok(!('trashed-at' in marks));

  await act(page, 'beta', 'trash');
  if (shots) await page.screenshot({ path: join(shots, 'dashboard-trashed.png'), fullPage: true });
  await act(page, 'beta', 'delete');
  assert.equal(await row(page, 'beta').count(), 0);
  assert.ok(!existsSync(join(data(), 'beta')));
  assert.ok(!existsSync(join(data(), 'beta_trip')));
  assert.ok(existsSync(join(data(), 'alpha_trip')));
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

test('empty trash removes the trash folder; switch marks the current project', async () => {
  mkdirSync(join(data(), '.orvex_trash', 'old-one'), { recursive: true });
  const { page, context, consoleErrors } = await dashboard();
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.locator('[data-action="empty-trash"]').click()]);
  assert.ok(!existsSync(join(data(), '.orvex_trash')));
  assert.ok(existsSync(join(data(), 'gamma')), 'projects marked in their blotters stay');

  await row(page, 'alpha').locator('button[data-action="switch"]').click();
  await page.locator('.toast-ok', { hasText: 'alpha' }).first().waitFor();
  await row(page, 'alpha').locator('.current-badge:not([hidden])').waitFor();
  const registry = readJson(join(data(), 'project_registry.json'));
  assert.equal(registry.current_project, 'alpha');
  assert.ok(registry.last_switched);
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

test('the project dashboard switches admin modules', async () => {
  const { page, context, consoleErrors } = await openPage(browser, `${server.baseUrl}/dashboard/project/alpha`);
  const item = page.locator('#module-list li[data-module="folder-size"]');
  await item.waitFor();
  assert.equal(await page.locator('#module-list li[data-module]').count(), 2);
  const box = item.locator('input[type=checkbox]');
  assert.equal(await box.isChecked(), true);
  await item.locator('.toggle').click();
  await page.locator('.toast-ok', { hasText: 'Folder Size disabled' }).waitFor();
  assert.equal(blotter('alpha').admin_modules['folder-size'].enabled, false);
  const copy = readJson(join(data(), 'alpha_trip', 'orvex_dropper.json'));
  assert.equal(copy.admin_modules['folder-size'].enabled, false);
  assert.deepEqual(copy.image_usage, {});
  if (shots) await page.screenshot({ path: join(shots, 'project-dashboard.png'), fullPage: true });

  // After a reload the switch shows the state the server keeps.
  await page.reload({ waitUntil: 'load' });
  await page.locator('#module-list li[data-module="folder-size"]').waitFor();
  assert.equal(await page.locator('#module-list li[data-module="folder-size"] input').isChecked(), false);
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

test('the switcher lists active projects and switches', async () => {
  const { page, context, consoleErrors } = await openPage(browser, `${server.baseUrl}/switcher`);
  await page.locator('#switch-list li[data-project]').first().waitFor();
  const listed = await page.locator('#switch-list li[data-project]').evaluateAll((items) => items.map((i) => i.dataset.project));
  assert.deepEqual(listed, ['alpha']);
  await page.locator('.seg[data-view="all"]').click();
  await page.locator('#switch-list li[data-project="gamma"]').waitFor();
  await page.locator('#switch-list li[data-project="gamma"] button[data-switch]').click();
  await page.locator('#switch-list li.is-current[data-project="gamma"]').waitFor();
  assert.equal(readJson(join(data(), 'project_registry.json')).current_project, 'gamma');
  assert.equal(await page.locator('#current-name').innerText(), 'gamma');
  if (shots) await page.screenshot({ path: join(shots, 'switcher.png'), fullPage: true });
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

test('the storage manager lists, flags ghost data, exports, imports and deletes', async () => {
  const { page, context, consoleErrors } = await openPage(browser, `${server.baseUrl}/_storage/manage`);
  page.on('dialog', (dialog) => dialog.accept());
  await page.evaluate(() => {
    localStorage.clear();
    localStorage.setItem('orvex-backup:alpha:draft', JSON.stringify({ text: 'kept' }));
    localStorage.setItem('orvex-backup:vanished:draft', 'left behind');
  });
  await page.reload({ waitUntil: 'load' });
  const ghost = page.locator('tr.is-ghost[data-key="orvex-backup:vanished:draft"]');
  await ghost.waitFor();
  assert.equal(await page.locator('tr.is-ghost').count(), 1);

  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.locator('tr[data-key="orvex-backup:alpha:draft"] button[data-do="export-one"]').click(),
  ]);
  const saved = JSON.parse(readFileSync(await download.path(), 'utf8'));
  assert.equal(saved.format, 'orvex-local-storage-backup');
  assert.deepEqual(saved.items, { 'orvex-backup:alpha:draft': '{"text":"kept"}' });

  await page.locator('#ghost-name').fill('vanished');
  await page.locator('#ghost-form button[type=submit]').click();
  await page.locator('#ghost-result', { hasText: 'no longer knows' }).waitFor();

  await ghost.locator('button[data-do="delete-one"]').click();
  await ghost.waitFor({ state: 'detached' });
  assert.equal(await page.evaluate(() => localStorage.getItem('orvex-backup:vanished:draft')), null);

  const file = join(server.home, 'backup.json');
  writeFileSync(file, JSON.stringify({ format: 'orvex-local-storage-backup', version: 1, items: { 'orvex-backup:alpha:notes': 'hello' } }));
  await page.locator('#import-file').setInputFiles(file);
  await page.locator('tr[data-key="orvex-backup:alpha:notes"]').waitFor();
  assert.equal(await page.evaluate(() => localStorage.getItem('orvex-backup:alpha:notes')), 'hello');
  if (shots) await page.screenshot({ path: join(shots, 'storage-manager.png'), fullPage: true });
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

test('the project list shows the loaded projects', async () => {
  const { page, context, consoleErrors } = await openPage(browser, `${server.baseUrl}/projects`);
  assert.equal(await page.locator('#project-list tr[data-project="alpha"]').count(), 1);
  await page.locator('#project-list tr[data-project="gamma"] .badge-danger', { hasText: 'In trash' }).waitFor();
  await page.locator('#project-list tr[data-project="beta"] .badge-warn', { hasText: 'folder missing' }).waitFor();
  if (shots) await page.screenshot({ path: join(shots, 'project-list.png'), fullPage: true });
  assert.deepEqual(consoleErrors, []);
  await context.close();
});
