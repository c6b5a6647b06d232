// The publish card of a project's dashboard in a real browser, against a real FTP server
// on loopback: enter the host once, publish with live progress, see the file list and
// the files on the server; the password never comes back to the page; an SFTP key to
// copy; a live-edit token shown once; a failed publish explained in words.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer, launchBrowser, openPage, freePort, repoRoot } from './harness.mjs';

let server;
let browser;
let ftp;
const shots = process.env.ORVEX_SCREENSHOTS || '';
const PASSWORD = 'browser-secret-pw';

function write(file, text) {
  mkdirSync(join(file, '..'), { recursive: true });
  writeFileSync(file, text);
}

async function startFtp(extra = []) {
  const root = mkdtempSync(join(tmpdir(), 'orvex-e2e-ftp-'));
  const port = await freePort();
  const child = spawn('/usr/bin/python3', [join(repoRoot, 'tests/support/ftp_server.py'), '--port', String(port),
    '--root', root, '--user', 'web', '--password', PASSWORD, '--store-delay', '0.01', ...extra], { stdio: 'ignore' });
  const deadline = Date.now() + 10000;
  while (Date.now() < deadline) {
    const ok = await fetch(`http://127.0.0.1:${port}`).then(() => true, (e) => e.cause?.code !== 'ECONNREFUSED');
    if (ok) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  return { root, port, stop() { child.kill(); rmSync(root, { recursive: true, force: true }); } };
}

before(async () => {
  ftp = await startFtp();
  server = await startServer({
    prepare: async (dataRoot) => {
      const data = join(dataRoot, 'data');
      write(join(data, 'shop', 'orvex_blotter.json'), JSON.stringify({
        dev_project: 'shop', project_name: 'Shop', project_type: 'react', created_at: '2024-05-01T10:00:00.000001',
      }, null, 2));
      write(join(data, 'shop', 'index.html'), '<h1>shop</h1>');
      // Enough files in sub-folders, on a server that holds each store 10 ms, for the
      // progress to be seen while they travel.
      for (let a = 0; a < 6; a += 1) {
        for (let b = 0; b < 50; b += 1) write(join(data, 'shop_trip', `part${a}`, `page${b}.html`), `<p>${a}.${b}</p>`);
      }
    },
  });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  ftp?.stop();
});

async function dashboard() {
  const opened = await openPage(browser, `${server.baseUrl}/dashboard/project/shop`);
  await opened.page.locator('#publish-panel[data-loaded="true"]').waitFor({ state: 'attached' });
  return opened;
}

test('enter the host once, publish with progress, and see the files on the server', async () => {
  const { page, consoleErrors } = await dashboard();
  const failedCalls = [];
  page.on('response', (r) => { if (r.status() >= 400 && r.url().includes('/api/')) failedCalls.push(r.url()); });
  const panel = page.locator('#publish-panel');
  await panel.locator('#pub-host').fill('127.0.0.1');
  await panel.locator('#pub-port').fill(String(ftp.port));
  await panel.locator('#pub-username').fill('web');
  await panel.locator('#pub-password').fill(PASSWORD);
  await panel.locator('#pub-remote-path').fill('/www');
  await panel.getByRole('button', { name: 'Save settings' }).click();
  await panel.locator('[data-pub="settings-status"]', { hasText: 'PROD FTP credentials saved' }).waitFor();
  // The destination line is redrawn from the settings read back after the save.
  await page.waitForFunction(
    () => document.querySelector('#publish-panel [data-pub="destination"]')?.textContent === 'FTP · 127.0.0.1');
  assert.equal(await panel.locator('#pub-password').inputValue(), '');
  assert.ok(await panel.locator('[data-pub="password-saved"]').isVisible());
  if (shots) await page.screenshot({ path: join(shots, 'publish-settings.png'), fullPage: true });

  await panel.getByRole('button', { name: 'Publish', exact: true }).click();
  await page.waitForFunction(() => /\d+ of 300 files sent/.test(
    document.querySelector('[data-pub="progress-text"]')?.textContent || ''), null, { timeout: 30000 });
  if (shots) await page.locator('#publish-panel').screenshot({ path: join(shots, 'publish-progress.png') });
  const result = panel.locator('[data-pub="result-text"]');
  await result.filter({ hasText: 'Project published to PROD via FTP! 300 files sent.' }).waitFor({ timeout: 60000 });
  assert.equal(readFileSync(join(ftp.root, 'www', 'part5', 'page49.html'), 'utf8'), '<p>5.49</p>');
  assert.equal(await panel.locator('[data-pub="files"] li').count(), 300);
  if (shots) await page.locator('#publish-panel').screenshot({ path: join(shots, 'publish-done.png') });

  // A reload shows the saved settings without the password.
  await page.reload();
  await page.locator('#publish-panel[data-loaded="true"]').waitFor({ state: 'attached' });
  await panel.locator('details.pub-settings summary').click();
  await panel.locator('[data-pub="password-saved"]').waitFor({ state: 'visible' });
  assert.equal(await panel.locator('#pub-password').inputValue(), '');
  assert.ok(!(await page.content()).includes(PASSWORD));
  // Another card asks for a tracking file the project does not have; that 404 is not ours.
  assert.deepEqual(consoleErrors.filter((e) => !e.startsWith('Failed to load resource')), []);
  assert.deepEqual(failedCalls, []);
});

test('only changed files: a dry run lists what would go, then nothing is left to send', async () => {
  const { page } = await dashboard();
  const panel = page.locator('#publish-panel');
  await panel.locator('.pub-options li', { hasText: 'Only changed files' }).locator('.toggle').click();
  assert.ok(await panel.locator('[data-pub="only-changed"]').isChecked());
  await panel.getByRole('button', { name: 'Publish', exact: true }).click();
  await panel.locator('[data-pub="result-text"]', { hasText: 'via FTP!' }).waitFor({ timeout: 60000 });
  write(join(server.dataRoot, 'data', 'shop_trip', 'part0', 'page0.html'), '<p>changed</p>');
  await panel.getByRole('button', { name: 'Show what would be sent' }).click();
  await panel.locator('[data-pub="result-text"]', { hasText: '1 file would be sent, 299 unchanged.' }).waitFor();
  await panel.locator('[data-pub="file-box"] summary').click();
  assert.deepEqual(await panel.locator('[data-pub="files"] li').allTextContents(), ['part0/page0.html']);
});

test('a failed publish reads as a sentence', async () => {
  const { page } = await dashboard();
  const panel = page.locator('#publish-panel');
  await panel.locator('details.pub-settings summary').click();
  await panel.locator('#pub-port').fill(String(await freePort()));
  await panel.getByRole('button', { name: 'Save settings' }).click();
  await panel.locator('[data-pub="settings-status"]', { hasText: 'saved' }).waitFor();
  await panel.getByRole('button', { name: 'Publish', exact: true }).click();
  const error = panel.locator('[data-pub="result-text"]', { hasText: 'The site was not published: Publish failed:' });
  await error.waitFor({ timeout: 30000 });
  if (shots) await page.locator('#publish-panel').screenshot({ path: join(shots, 'publish-error.png') });
});

test('a wrong password, and files the server refuses, are told on the card', async () => {
  const refusing = await startFtp(['--refuse-all']);
  try {
    const { page } = await dashboard();
    const panel = page.locator('#publish-panel');
    const result = panel.locator('[data-pub="result-text"]');
    await panel.locator('details.pub-settings summary').click();
    await panel.locator('#pub-port').fill(String(ftp.port));
    await panel.locator('#pub-password').fill('not the password');
    await panel.getByRole('button', { name: 'Save settings' }).click();
    await panel.locator('[data-pub="settings-status"]', { hasText: 'PROD FTP credentials saved' }).waitFor();
    await panel.getByRole('button', { name: 'Publish', exact: true }).click();
    await result.filter({ hasText: 'Publish failed: 530 Authentication failed. Check the user name and password' })
      .waitFor({ timeout: 30000 });

    await panel.locator('#pub-port').fill(String(refusing.port));
    await panel.locator('#pub-password').fill(PASSWORD);
    await panel.getByRole('button', { name: 'Save settings' }).click();
    await page.waitForFunction(() => document.querySelector('#pub-password').value === '');
    await panel.getByRole('button', { name: 'Publish', exact: true }).click();
    await result.filter({ hasText: '300 of 300 files were not uploaded to PROD via FTP. 0 files sent.' })
      .waitFor({ timeout: 60000 });
    assert.ok(await panel.locator('[data-pub="result"]').evaluate((n) => n.classList.contains('is-error')));
    const failed = panel.locator('[data-pub="failed-files"] li');
    assert.equal(await failed.count(), 300);
    assert.match(await failed.first().textContent(), /^part\d\/page\d+\.html: 550 Refused by the test server\.$/);
    assert.ok(await panel.locator('[data-pub="failed-box"]').isVisible());
    if (shots) await page.locator('#publish-panel').screenshot({ path: join(shots, 'publish-failed-files.png') });
  } finally {
    refusing.stop();
  }
});

test('SFTP shows the project key to copy; a live-edit token is shown once', async () => {
  const { page } = await dashboard();
  const panel = page.locator('#publish-panel');
  await panel.locator('details.pub-settings summary').click();
  await panel.locator('#pub-protocol').selectOption('sftp');
  await page.waitForFunction(() => document.querySelector('[data-pub="public-key"]').value.startsWith('ssh-rsa '));
  assert.ok(await panel.locator('[data-pub="password-field"]').isHidden());
  await panel.getByRole('button', { name: 'Save settings' }).click();
  await panel.locator('[data-pub="settings-status"]', { hasText: 'PROD SFTP credentials saved' }).waitFor();

  await panel.locator('summary', { hasText: 'Live editing' }).click();
  await panel.locator('[data-pub="token-form"] input[name="passphrase"]').fill('my passphrase');
  await panel.getByRole('button', { name: 'Generate token' }).click();
  await panel.locator('[data-pub="token-box"]').waitFor({ state: 'visible' });
  const token = await panel.locator('[data-pub="token"]').textContent();
  assert.equal(token.length, 43);
  await panel.locator('[data-pub="token-state"]', { hasText: 'An edit token is active until' }).waitFor();
  const blotter = readFileSync(join(server.dataRoot, 'data', 'shop', 'orvex_blotter.json'), 'utf8');
  assert.ok(!blotter.includes(token));
  if (shots) await page.locator('#publish-panel').screenshot({ path: join(shots, 'publish-sftp-token.png') });
  assert.ok(existsSync(join(server.dataRoot, '.ssh', 'shop_prod_sftp_id_rsa')));
});

async function useFtp(panel, port, remotePath) {
  await panel.locator('details.pub-settings').evaluate((box) => { box.open = true; });
  await panel.locator('#pub-protocol').selectOption('ftp');
  await panel.locator('#pub-host').fill('127.0.0.1');
  await panel.locator('#pub-username').fill('web');
  await panel.locator('#pub-port').fill(String(port));
  await panel.locator('#pub-password').fill(PASSWORD);
  await panel.locator('#pub-remote-path').fill(remotePath);
  await panel.getByRole('button', { name: 'Save settings' }).click();
  await panel.locator('[data-pub="settings-status"]', { hasText: 'PROD FTP credentials saved' }).waitFor();
}

test('checking the server sends back what went missing there, and removed files are deleted', async () => {
  const sync = await startFtp();
  try {
    const { page } = await dashboard();
    const panel = page.locator('#publish-panel');
    await useFtp(panel, sync.port, '/sync');
    const removeToggle = () => panel.locator('.pub-options li', { hasText: 'Delete files removed' }).locator('.toggle');
    assert.equal(await panel.locator('[data-pub="delete-removed"]').isChecked(), false);  // off by default
    await removeToggle().click();
    // Remembered for this destination across a reload.
    await page.reload();
    await page.locator('#publish-panel[data-loaded="true"]').waitFor({ state: 'attached' });
    await page.waitForFunction(() => document.querySelector('[data-pub="delete-removed"]').checked);
    await panel.locator('.pub-options li', { hasText: 'Check the server first' }).locator('.toggle').click();
    const result = panel.locator('[data-pub="result-text"]');
    await panel.getByRole('button', { name: 'Publish', exact: true }).click();
    await result.filter({ hasText: 'Project published to PROD via FTP! 300 files sent.' }).waitFor({ timeout: 60000 });

    for (const n of [1, 2, 3]) rmSync(join(sync.root, 'sync', 'part1', `page${n}.html`));
    rmSync(join(server.dataRoot, 'data', 'shop_trip', 'part5', 'page49.html'));
    await panel.getByRole('button', { name: 'Publish', exact: true }).click();
    await result.filter({ hasText: 'Project published to PROD via FTP! 3 files sent. 1 file deleted.' })
      .waitFor({ timeout: 60000 });
    await panel.locator('[data-pub="drift"]', {
      hasText: 'Server check: 3 files missing on the server were sent again' }).waitFor();
    assert.deepEqual(await panel.locator('[data-pub="deleted-files"] li').allTextContents(), ['part5/page49.html']);
    assert.ok(existsSync(join(sync.root, 'sync', 'part1', 'page2.html')));
    assert.ok(!existsSync(join(sync.root, 'sync', 'part5', 'page49.html')));
    if (shots) await page.locator('#publish-panel').screenshot({ path: join(shots, 'publish-sync.png') });
  } finally {
    sync.stop();
  }
});

test('a running publish can be cancelled from the card', async () => {
  const slow = await startFtp(['--store-delay', '0.05']);
  try {
    const { page } = await dashboard();
    const panel = page.locator('#publish-panel');
    await useFtp(panel, slow.port, '/slow');
    await panel.getByRole('button', { name: 'Publish', exact: true }).click();
    await page.waitForFunction(() => /[1-9]\d* of \d+ files sent/.test(
      document.querySelector('[data-pub="progress-text"]')?.textContent || ''), null, { timeout: 30000 });
    if (shots) await page.locator('#publish-panel').screenshot({ path: join(shots, 'publish-cancel.png') });
    await panel.getByRole('button', { name: 'Cancel publish' }).click();
    await panel.locator('[data-pub="result-text"]', {
      hasText: 'The site was not published: Publish cancelled: the files sent so far stay on the server.' })
      .waitFor({ timeout: 10000 });
    assert.ok(await panel.locator('[data-pub="progress"]').isHidden());
  } finally {
    slow.stop();
  }
});
