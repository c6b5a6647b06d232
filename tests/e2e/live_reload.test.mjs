// Live reload of previews: switched on from the project's dashboard, an open preview page
// reloads itself after a file of the project changes; switched off, the preview's HTML is
// the stored file, byte for byte.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { join } from 'node:path';
import { useWorkbench, openPage } from './harness.mjs';

const project = 'live-site';
const firstPage = '<!doctype html><html><head><title>Live</title></head><body><h1>One</h1></body></html>\n';
const workbench = useWorkbench({
  prepare(dataRoot) {
    const dir = join(dataRoot, 'data', project);
    mkdirSync(dir, { recursive: true });
    mkdirSync(join(dataRoot, 'data', `${project}_trip`), { recursive: true });
    writeFileSync(join(dir, 'orvex_blotter.json'),
      JSON.stringify({ dev_project: project, project_type: 'html', project_name: 'Live site' }));
    writeFileSync(join(dataRoot, 'data', `${project}_trip`, 'index.html'), firstPage);
  },
});
// The trip folder is the preview root.
const previewRoot = () => join(workbench.server.dataRoot, 'data', `${project}_trip`);
const previewUrl = () => `http://${project}.localhost:${workbench.server.port}/`;

// The preview's answer as bytes, asked with the preview host name.
function previewBytes() {
  return new Promise((done, fail) => {
    const req = request({ host: '127.0.0.1', port: workbench.server.port, path: '/',
      headers: { Host: `${project}.localhost:${workbench.server.port}` } }, (response) => {
      const parts = [];
      response.on('data', (part) => parts.push(part));
      response.on('end', () => done({ status: response.statusCode, body: Buffer.concat(parts).toString('utf8') }));
    });
    req.on('error', fail);
    req.end();
  });
}

const scriptErrors = (errors) => errors.filter((text) => !text.startsWith('Failed to load resource'));

async function setSwitch(page, wanted) {
  const toggle = page.locator('[data-live-reload="switch"]');
  await toggle.waitFor();
  await page.waitForFunction(() => !document.querySelector('[data-live-reload="switch"]').disabled);
  if ((await toggle.isChecked()) !== wanted) await toggle.click();
  const status = page.locator('[data-live-reload="status"]');
  await status.filter({ hasText: wanted ? 'Live reload is on' : 'Live reload is off' }).waitFor({ timeout: 5000 });
}

test('switched off, the preview answers the stored page unchanged', async () => {
  const answer = await previewBytes();
  assert.equal(answer.status, 200);
  assert.equal(answer.body, firstPage);
});

test('switched on from the dashboard, an open preview reloads after an edit', async () => {
  const dashboard = await openPage(workbench.browser, `${workbench.server.baseUrl}/dashboard/project/${project}`);
  await setSwitch(dashboard.page, true);
  if (process.env.LIVE_RELOAD_SHOTS) {
    await dashboard.page.screenshot({ path: join(process.env.LIVE_RELOAD_SHOTS, 'dashboard.png'), fullPage: true });
  }

  const preview = await openPage(workbench.browser, previewUrl());
  assert.equal(await preview.page.locator('h1').textContent(), 'One');
  // Edit the file once the page's event stream is open.
  await preview.page.locator('html[data-live-reload="connected"]').waitFor({ state: 'attached', timeout: 5000 });
  writeFileSync(join(previewRoot(), 'index.html'), firstPage.replace('One', 'Two'));
  await preview.page.locator('h1', { hasText: 'Two' }).waitFor({ timeout: 10000 });
  // The browser's own favicon request is the one 404 a bare preview page gets.
  assert.deepEqual(scriptErrors(preview.consoleErrors), []);

  await setSwitch(dashboard.page, false);
  assert.deepEqual(scriptErrors(dashboard.consoleErrors), []);
  const answer = await previewBytes();
  assert.equal(answer.body, firstPage.replace('One', 'Two'), 'switched off again, no script is added');
  await preview.context.close();
  await dashboard.context.close();
});
