// The media pages in a real browser against a local Dropbox fake: connect a gallery to
// Dropbox, pick a folder, generate, disconnect; the image picker hands an address to its
// opener; the hosted-image gallery lists, filters and copies.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, launchBrowser, openPage, readJson } from './harness.mjs';
import { startFakeDropbox } from '../support/fake_dropbox.mjs';

let fake;
let server;
let browser;

function layOut(data, name, type) {
  mkdirSync(join(data, name, 'source', 'dist'), { recursive: true });
  mkdirSync(join(data, name, 'keys'), { recursive: true });
  mkdirSync(join(data, `${name}_trip`), { recursive: true });
  writeFileSync(join(data, name, 'orvex_blotter.json'), JSON.stringify({ dev_project: name, project_type: type, project_name: name }));
  writeFileSync(join(data, name, 'keys', 'dropbox_app_key.txt'), 'fakeAppKey1');
}

before(async () => {
  fake = await startFakeDropbox({ files: ['/Italy/rome_1.jpg', '/Italy/venice_2.png', '/Italy/Florence/duomo.jpg', '/Notes/todo.txt'] });
  server = await startServer({
    env: { ORVEX_DROPBOX_API_URL: fake.url, ORVEX_DROPBOX_WEB_URL: fake.url, ORVEX_SHARED_DROPBOX_APP_KEY: 'sharedkey123456' },
    prepare: async (dataRoot) => {
      const data = join(dataRoot, 'data');
      layOut(data, 'trip', 'gallery');
      layOut(data, 'site', 'html');
      writeFileSync(join(data, 'trip', 'source', 'dist', 'orvex_dropper.json'), JSON.stringify({
        image_usage: {
          imgbb: { total_images: 1, images: [{ url: 'https://i.ibb.co/a/sunset.png', filename: 'sunset.png', uploaded_date: '2024-06-01T10:00:00', used_in_modules: [] }] },
          linked: { total_images: 1, images: [{ url: 'https://example.test/logo.svg', filename: 'logo.svg', uploaded_date: '2024-01-01T10:00:00', used_in_modules: [] }] },
        },
      }));
    },
  });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await fake?.close();
});

const shot = (page, name) => (process.env.ORVEX_SCREENSHOTS
  ? page.screenshot({ path: join(process.env.ORVEX_SCREENSHOTS, `${name}.png`), fullPage: true }) : null);

test('a gallery connects to Dropbox, picks a folder and is generated', async () => {
  const { page, context, consoleErrors } = await openPage(browser);
  const failed = [];
  context.on('response', (response) => { if (response.status() >= 400) failed.push(`${response.status()} ${response.url()}`); });
  await page.goto(`${server.baseUrl}/dashboard/project/trip`);
  page.on('dialog', (dialog) => dialog.accept());
  const panel = page.locator('#media-panel');
  await panel.waitFor({ state: 'visible' });
  await page.locator('[data-media="state"]', { hasText: 'Not connected' }).waitFor();

  await page.locator('[data-media="connect"]').click();
  await page.waitForURL(/dashboard\/project\/trip/);
  await page.locator('[data-media="notice"]', { hasText: 'Dropbox is connected' }).waitFor();
  assert.equal(fake.state.exchanges, 1, 'the code was traded once, with a verifier matching its challenge');
  await page.locator('[data-media="state"]', { hasText: 'Connected' }).waitFor();
  const italy = page.locator('[data-media="folders"] button', { hasText: '/Italy' });
  await italy.waitFor();
  assert.match(await italy.textContent(), /2 images/);
  assert.equal(await page.locator('[data-media="folders"] button', { hasText: '/Notes' }).count(), 0);
  await italy.click();
  assert.equal(await page.locator('[data-media="folder"]').inputValue(), '/Italy');
  await shot(page, 'media-panel-connected');

  await page.locator('[data-media-action="generate"]').click();
  await page.locator('[data-media="result"]', { hasText: '3 photos in 1 location were' }).waitFor();
  await shot(page, 'media-panel-generated');
  const record = readJson(join(server.dataRoot, 'data', 'trip', 'source', 'gallery-data.json'));
  assert.deepEqual(record.photos.map((p) => p.filename), ['duomo.jpg', 'rome_1.jpg', 'venice_2.png']);
  assert.equal(record.photos[0].cloudUrl, 'https://www.dropbox.com/scl/fi/fake/Florence/duomo.jpg?rlkey=k&dl=1');
  assert.deepEqual(readJson(join(server.dataRoot, 'data', 'trip_trip', 'gallery-data.json')), record);

  await page.locator('[data-media-action="disconnect"]').click();
  await page.locator('[data-media="state"]', { hasText: 'Not connected' }).waitFor();
  // Other panels of the dashboard may still miss their endpoints; this one misses none.
  assert.deepEqual(failed.filter((line) => /dropbox|media|gallery|images/.test(line)), []);
  assert.deepEqual(consoleErrors.filter((e) => !e.startsWith('Failed to load resource')), []);
});

test('the panel stays away from other project types', async () => {
  const { page } = await openPage(browser, `${server.baseUrl}/dashboard/project/site`);
  await page.waitForLoadState('networkidle');
  assert.equal(await page.locator('#media-panel').isVisible(), false);
});

test('the image picker hands the chosen address to its opener', async () => {
  const { page } = await openPage(browser, `${server.baseUrl}/dashboard`);
  await page.evaluate(() => {
    window.received = [];
    window.addEventListener('message', (event) => window.received.push(event.data));
  });
  const [popup] = await Promise.all([
    page.waitForEvent('popup'),
    page.evaluate(() => { window.open('/image-picker?project=trip', 'picker'); }),
  ]);
  await popup.waitForLoadState();
  await popup.locator('[data-tab="hosted"]').click();
  await popup.locator('.media-tile', { hasText: 'sunset.png' }).waitFor();
  await popup.locator('[data-tab="address"]').click();
  await popup.locator('[data-picker="address-form"] input').fill('https://example.test/new.jpg');
  await popup.locator('[data-picker="address-form"] button').click();
  await popup.locator('[data-picker="choice-url"]', { hasText: 'https://example.test/new.jpg' }).waitFor();
  await shot(popup, 'image-picker');
  await Promise.all([popup.waitForEvent('close'), popup.locator('[data-picker="use"]').click()]);
  await page.waitForFunction(() => window.received.length > 0);
  assert.deepEqual(await page.evaluate(() => window.received), [{ type: 'orvex:image-selected', url: 'https://example.test/new.jpg' }]);
  const tracked = readJson(join(server.dataRoot, 'data', 'trip', 'source', 'dist', 'orvex_dropper.json'));
  assert.equal(tracked.image_usage.linked.images[0].url, 'https://example.test/new.jpg');
});

test('the hosted-image gallery lists and filters by source', async () => {
  const { page, consoleErrors } = await openPage(browser, `${server.baseUrl}/imgbb-gallery`);
  await page.locator('.media-tile', { hasText: 'sunset.png' }).waitFor();
  assert.equal(await page.locator('.media-tile').count(), 3);
  await shot(page, 'imgbb-gallery');
  await page.selectOption('[data-gallery="source"]', 'imgbb');
  await page.locator('[data-gallery="count"]', { hasText: '1 image' }).waitFor();
  await page.selectOption('[data-gallery="source"]', 'dropbox');
  await page.locator('[data-gallery="count"]', { hasText: 'No images from this source.' }).waitFor();
  assert.deepEqual(consoleErrors.filter((e) => !e.includes('Failed to load resource')), []);
});
