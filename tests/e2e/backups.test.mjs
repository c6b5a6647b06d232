// Backups in a real browser: the project dashboard's backups panel (create with progress,
// list, restore after a confirmation that names the automatic backup, a failing restore
// read as a sentence, the ZIP download) and the storage page's maintenance section (the
// demo clean-up shows what it will delete and deletes only after a yes).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { openPage, useWorkbench } from './harness.mjs';

const shots = process.env.ORVEX_SCREENSHOTS || '';

function write(file, text) {
  mkdirSync(join(file, '..'), { recursive: true });
  writeFileSync(file, text);
}

function layOut(data, name) {
  write(join(data, name, 'orvex_blotter.json'), JSON.stringify({
    dev_project: name, project_name: `Site ${name}`, project_type: 'html', blotter_version: '2.0',
    created_at: '2024-05-01T10:00:00.000001',
  }, null, 2));
  write(join(data, name, 'index.html'), `<h1>${name}</h1>`);
  write(join(data, `${name}_trip`, 'index.html'), `<p>${name} first</p>`);
  write(join(data, `${name}_trip`, 'orvex_dropper.json'), JSON.stringify({ image_usage: {} }, null, 2));
}

const workbench = useWorkbench({
  prepare: async (dataRoot) => {
    const data = join(dataRoot, 'data');
    layOut(data, 'shop');
    layOut(data, 'demo-site');
    layOut(data, 'latest-news');
  },
});

test('backups panel: create, restore with the automatic backup named, download', async () => {
  const { server, browser } = workbench;
  const data = join(server.dataRoot, 'data');
  const { page, context, consoleErrors } = await openPage(browser, `${server.baseUrl}/dashboard/project/shop`);
  try {
    const panel = page.locator('#backups-panel');
    await panel.getByText('No backups yet').waitFor();
    await panel.getByRole('button', { name: 'Create backup' }).click();
    const status = panel.locator('[data-bk="status"]');
    await status.getByText(/Backup \d{4}-\d\d-\d\d_v2\.0 created with 2 files/).waitFor();
    // The count comes from the list refresh that follows the status line.
    await page.waitForFunction(() => document.querySelector('#backups-panel [data-bk="count"]')?.textContent === '1');
    const version = (await panel.locator('.bk-list li strong').first().textContent()).trim();

    write(join(data, 'shop_trip', 'index.html'), '<p>shop changed</p>');
    let question = '';
    page.once('dialog', (dialog) => { question = dialog.message(); dialog.accept(); });
    await panel.getByRole('button', { name: 'Restore' }).first().click();
    await status.getByText(`Restored backup ${version}.`, { exact: false }).waitFor();
    const automatic = version.replace(/_v2\.0$/, '_v2.1');
    assert.match(question, new RegExp(`automatic backup ${automatic}`));
    assert.equal(readFileSync(join(data, 'shop_trip', 'index.html'), 'utf8'), '<p>shop first</p>');
    assert.match(await status.textContent(), new RegExp(`kept as ${automatic}`));

    writeFileSync(join(data, 'shop', 'backup', `shop-${version}.zip`), 'damaged');
    page.once('dialog', (dialog) => dialog.accept());
    await panel.locator('.bk-list li', { hasText: version }).getByRole('button', { name: 'Restore' }).click();
    await panel.locator('.bk-status.is-error').getByText(/could not be read/).waitFor();
    assert.equal(readFileSync(join(data, 'shop_trip', 'index.html'), 'utf8'), '<p>shop first</p>');

    const download = page.waitForEvent('download');
    await panel.getByRole('button', { name: 'Download project ZIP' }).click();
    const file = await download;
    assert.match(file.suggestedFilename(), /^shop-\d{4}-\d\d-\d\d_v2\.\d\.zip$/);
    await status.getByText(/Downloaded shop-/).waitFor();
    if (shots) await panel.screenshot({ path: join(shots, 'backups-panel.png') });
    assert.deepEqual(consoleErrors, []);
  } finally {
    await context.close();
  }
});

test('maintenance: the demo clean-up lists what it deletes and waits for a yes', async () => {
  const { server, browser } = workbench;
  const data = join(server.dataRoot, 'data');
  const { page, context, consoleErrors } = await openPage(browser, `${server.baseUrl}/_storage/manage`);
  try {
    const section = page.locator('#maintenance');
    await section.locator('#mt-info').getByText('Data folder').waitFor();
    let question = '';
    page.once('dialog', (dialog) => { question = dialog.message(); dialog.dismiss(); });
    await section.getByRole('button', { name: 'Remove demo projects…' }).click();
    await page.waitForFunction(() => !document.querySelector('#mt-demo').disabled);
    assert.match(question, /demo-site\n/);
    assert.match(question, /demo-site_trip/);
    assert.doesNotMatch(question, /latest-news/);
    assert.ok(existsSync(join(data, 'demo-site')), 'nothing is deleted without a yes');

    page.once('dialog', (dialog) => dialog.accept());
    await section.getByRole('button', { name: 'Remove demo projects…' }).click();
    await section.getByText(/Removed 1 project and 1 preview folder/).waitFor();
    assert.ok(!existsSync(join(data, 'demo-site')));
    assert.ok(existsSync(join(data, 'latest-news')));
    if (shots) await page.screenshot({ path: join(shots, 'maintenance.png'), fullPage: true });
    assert.deepEqual(consoleErrors, []);
  } finally {
    await context.close();
  }
});
