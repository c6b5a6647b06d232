// The workbench's own pages open in a real browser without script errors.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage } from './harness.mjs';

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

for (const [path, heading] of [['/dashboard', /dashboard/i], ['/', /project/i]]) {
  test(`${path} renders without console errors`, async () => {
    const { page, consoleErrors, context } = await openPage(browser, server.baseUrl + path);
    const text = await page.locator('body').innerText();
    assert.match(text, heading);
    await page.waitForTimeout(300);
    assert.deepEqual(consoleErrors, []);
    await context.close();
  });
}

test('the main form holds every create-project field', async () => {
  const { page, context } = await openPage(browser, server.baseUrl + '/');
  for (const name of ['projectName', 'projectType', 'devProject', 'gitlabHost', 'gitlabUser', 'ownerEmail']) {
    assert.equal(await page.locator(`[name="${name}"]`).count(), 1, `field ${name}`);
  }
  await context.close();
});
