// The system-health pages in a real browser: the validation page runs the readiness
// checks and shows the score and the seven categories; the performance monitor shows
// live figures whose charts grow while the page is visible and pause while hidden.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useWorkbench, openPage } from './harness.mjs';

const CATEGORIES = [
  'System Requirements', 'System Performance', 'Architecture', 'Templates',
  'Project Structure', 'SSH Configuration', 'Node.js Environment',
];

// Set ORVEX_SCREENSHOT_DIR to keep a picture of each page for a visual check.
const shots = process.env.ORVEX_SCREENSHOT_DIR;

const workbench = useWorkbench();

test('the validation page shows the score, its band and every category', async () => {
  const { page, context, consoleErrors } = await openPage(workbench.browser, `${workbench.server.baseUrl}/validation`);
  await page.locator('#validation-score').waitFor({ state: 'visible', timeout: 30000 });
  const figure = await page.locator('#score-figure').innerText();
  assert.match(figure, /^\d{1,3}%$/);
  const score = Number.parseInt(figure, 10);
  const band = score >= 90 ? 'excellent' : score >= 75 ? 'good' : score >= 50 ? 'fair' : 'poor';
  assert.equal(await page.locator('.band-step.current').getAttribute('data-band'), band);
  assert.match(await page.locator('#score-verdict').innerText(), new RegExp(`^${band.toUpperCase()}!`));

  const items = page.locator('#category-list .category');
  assert.equal(await items.count(), 7);
  const names = await items.locator('h3').allInnerTexts();
  assert.deepEqual(names, CATEGORIES);
  const passed = await page.locator('#category-list .category.passed').count();
  assert.equal(Math.floor((passed * 100) / 7), score, 'the score follows the passed categories');
  assert.match(await items.nth(2).locator('.message').innerText(), /^\d+\/8 architecture checks passed$/);

  // Running again replaces the list rather than adding to it.
  await page.locator('#run-validation').click();
  await page.locator('#validation-running').waitFor({ state: 'hidden', timeout: 30000 });
  assert.equal(await page.locator('#category-list .category').count(), 7);
  if (shots) await page.screenshot({ path: `${shots}/validation.png`, fullPage: true });
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

test('the performance monitor draws live figures that update', async () => {
  const { page, context, consoleErrors } = await openPage(workbench.browser, `${workbench.server.baseUrl}/performance`);
  await page.waitForFunction(() => /^\d+(\.\d)?$/.test(document.getElementById('value-memory').textContent));
  assert.match(await page.locator('#value-cpu').innerText(), /^\d+\.\d\d$/);
  assert.match(await page.locator('#value-disk').innerText(), /^\d+\.\d$/);
  assert.equal(await page.locator('#stat-platform').innerText(), 'Linux');
  assert.ok(Number(await page.locator('#stat-processes').innerText()) >= 1, 'the server lists itself');
  assert.ok((await page.locator('#process-rows tr').count()) >= 1);

  // A second sample arrives by polling and extends every chart's line.
  await page.waitForFunction(
    () => ['chart-memory', 'chart-cpu', 'chart-disk']
      .every((id) => Number(document.getElementById(id).dataset.points) >= 2),
    null, { timeout: 10000 });
  for (const id of ['chart-memory', 'chart-cpu', 'chart-disk']) {
    const line = await page.locator(`#${id} polyline`).getAttribute('points');
    assert.ok(line.split(' ').length >= 2, `${id} has a line`);
  }
  assert.match(await page.locator('#live-state').innerText(), /Live/);
  if (shots) await page.screenshot({ path: `${shots}/performance.png`, fullPage: true });
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

test('the performance monitor stops polling while the page is hidden', async () => {
  const { page, context } = await openPage(workbench.browser, `${workbench.server.baseUrl}/performance`);
  await page.waitForFunction(() => Number(document.getElementById('chart-memory').dataset.points) >= 1);
  let requests = 0;
  page.on('request', (request) => {
    if (request.url().endsWith('/api/system/performance')) requests += 1;
  });
  await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  assert.match(await page.locator('#live-state').innerText(), /Paused/);
  const before = requests;
  await page.waitForTimeout(4500);  // more than two polling periods
  assert.equal(requests, before, 'no measurement while hidden');

  await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await page.waitForFunction(() => /Live/.test(document.getElementById('live-state').textContent));
  assert.ok(requests > before, 'polling resumes when visible again');
  await context.close();
});
