// The workbench's own pages open in a real browser without script errors.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useWorkbench, openPage } from './harness.mjs';

const workbench = useWorkbench();

for (const [path, heading] of [['/dashboard', /dashboard/i], ['/', /project/i]]) {
  test(`${path} renders without console errors`, async () => {
    const { page, consoleErrors, context } = await openPage(workbench.browser, workbench.server.baseUrl + path);
    const text = await page.locator('body').innerText();
    assert.match(text, heading);
    await page.waitForTimeout(300);
    assert.deepEqual(consoleErrors, []);
    await context.close();
  });
}

test('the main form holds every create-project field', async () => {
  const { page, context } = await openPage(workbench.browser, workbench.server.baseUrl + '/');
  for (const name of ['projectName', 'projectType', 'devProject', 'gitlabHost', 'gitlabUser', 'ownerEmail']) {
    assert.equal(await page.locator(`[name="${name}"]`).count(), 1, `field ${name}`);
  }
  await context.close();
});
