// The tester panel of the dashboard: the opt-in dialog, joining, bundling and leaving.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { existsSync } from 'node:fs';
import { useWorkbench, openPage, readJson } from './harness.mjs';

const workbench = useWorkbench();
const shots = process.env.ORVEX_SCREENSHOTS;

test('joining, bundling and leaving the tester programme from the dashboard', async () => {
  const { server, browser } = workbench;
  const { page, consoleErrors } = await openPage(browser, `${server.baseUrl}/dashboard`);
  const panel = page.locator('#tester-panel');
  await assert.doesNotReject(panel.getByText('Not joined').waitFor());

  await panel.getByRole('button', { name: 'Join the programme…' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.waitFor();
  assert.match(await dialog.innerText(), /never included/);
  if (shots) await page.screenshot({ path: join(shots, 'tester-dialog.png'), fullPage: true });
  await dialog.getByRole('button', { name: 'Join', exact: true }).click();
  await panel.getByText('Joined', { exact: true }).waitFor();

  const state = readJson(join(server.dataRoot, '.micro-dot'));
  assert.equal(state.tester_mode, true);
  const diagnostics = readJson(join(server.dataRoot, 'tester_diagnostics.json'));
  assert.equal(typeof diagnostics.browser.userAgent, 'string');

  await panel.getByRole('button', { name: 'Bundle and send data' }).click();
  const result = panel.locator('[data-tp="result"]');
  await result.getByText(/Bundled \d+ files and folders into tester_data_/).waitFor({ timeout: 20000 });
  const zip = (await result.innerText()).match(/tester_data_\d{8}_\d{6}\.zip/)[0];
  assert.ok(existsSync(join(server.dataRoot, zip)));
  if (shots) await page.screenshot({ path: join(shots, 'tester-sent.png'), fullPage: true });

  await panel.getByRole('button', { name: 'Leave the programme' }).click();
  await panel.getByText('Not joined').waitFor();
  assert.equal(readJson(join(server.dataRoot, '.micro-dot')).tester_mode, false);
  assert.deepEqual(consoleErrors, []);
});
