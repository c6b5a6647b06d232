// The media pages in a real browser against a local Dropbox fake: connect a gallery to
// Dropbox, pick a folder, generate, disconnect; a curated gallery is replaced only after the
// user agrees, and one click brings it back; a project without a key asks for one first,
// and a connection that fails comes back to the panel as a sentence; the image picker hands
// an address to its opener; the hosted-image gallery lists, filters and copies.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, launchBrowser, openPage, readJson } from './harness.mjs';
import { startFakeDropbox } from '../support/fake_dropbox.mjs';

let fake;
let server;
let browser;

function layOut(data, name, type, { key = 'fakeAppKey1' } = {}) {
  mkdirSync(join(data, name, 'source', 'dist'), { recursive: true });
  mkdirSync(join(data, name, 'keys'), { recursive: true });
  mkdirSync(join(data, `${name}_trip`), { recursive: true });
  writeFileSync(join(data, name, 'orvex_blotter.json'), JSON.stringify({ dev_project: name, project_type: type, project_name: name }));
  if (key) writeFileSync(join(data, name, 'keys', 'dropbox_app_key.txt'), key);
}

// A gallery someone has worked on: their own order, titles, texts, waypoints and trip title.
const CURATED = {
  trip: { title: 'Coast walk', subtitle: 'Five days', 'sub-points': [{ title: 'Old pier', description: 'Start' }] },
  'sub-points': [{ title: 'Old pier', description: 'Start' }],
  photos: [
    { filename: 'b.jpg', title: 'Harbour at dawn', notes: 'We got up at five.', 'sub-points': [{ title: 'Lighthouse' }] },
    { filename: 'a.jpg', title: 'Première lumière', location: 'Harbour' },
  ],
  locations: { Harbour: { color: 'var(--c2)', emoji: '⚓' } },
};

before(async () => {
  fake = await startFakeDropbox({ files: ['/Italy/rome_1.jpg', '/Italy/venice_2.png', '/Italy/Florence/duomo.jpg', '/Notes/todo.txt',
    '/Years/2023/Rome/pier.jpg', '/Years/2024/lake.png'] });
  server = await startServer({
    env: { ORVEX_DROPBOX_API_URL: fake.url, ORVEX_DROPBOX_WEB_URL: fake.url, ORVEX_SHARED_DROPBOX_APP_KEY: 'sharedkey123456' },
    prepare: async (dataRoot) => {
      const data = join(dataRoot, 'data');
      layOut(data, 'trip', 'gallery');
      layOut(data, 'site', 'html');
      layOut(data, 'curated', 'gallery');
      for (const copy of [join(data, 'curated_trip'), join(data, 'curated', 'source', 'dist'), join(data, 'curated', 'source')]) {
        writeFileSync(join(copy, 'gallery-data.json'), JSON.stringify(CURATED, null, 2));
      }
      layOut(data, 'fresh', 'gallery', { key: '' });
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

// The Dropbox panel's pictures show the panel alone; the dashboard around it is long.
const shot = (page, name) => {
  if (!process.env.ORVEX_SCREENSHOTS) return null;
  const path = join(process.env.ORVEX_SCREENSHOTS, `${name}.png`);
  return name.startsWith('media-panel') ? page.locator('#media-panel').screenshot({ path }) : page.screenshot({ path, fullPage: true });
};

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
  // The count takes in the sub-folders, which the gallery takes too.
  assert.match(await italy.textContent(), /3 images/);
  assert.equal(await page.locator('[data-media="folders"] button', { hasText: '/Notes' }).count(), 0);
  // A folder whose photos all lie in sub-folders is offered with their count.
  assert.match(await page.locator('[data-media="folders"] button', { hasText: '/Years' }).textContent(), /2 images/);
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

async function connectFromPanel(page, project) {
  await page.goto(`${server.baseUrl}/dashboard/project/${project}`);
  await page.locator('[data-media="state"]', { hasText: 'Not connected' }).waitFor();
  await page.locator('[data-media="connect"]').click();
  await page.locator('[data-media="state"]', { hasText: 'Connected' }).waitFor();
}

test('a curated gallery is replaced only after the user agrees, and one click brings it back', async () => {
  const { page, consoleErrors } = await openPage(browser);
  const tripCopy = join(server.dataRoot, 'data', 'curated_trip', 'gallery-data.json');
  await connectFromPanel(page, 'curated');
  await page.locator('[data-media="folders"] button', { hasText: '/Italy' }).click();

  const resolved = () => fake.state.calls.filter((c) => c.path === '/2/sharing/get_shared_link_metadata').length;
  const resolvedBefore = resolved();
  await page.locator('[data-media-action="generate"]').click();
  const question = page.locator('[data-media="question"]');
  await question.getByRole('button', { name: 'Keep the gallery' }).waitFor();
  const asked = await question.innerText();
  for (const named of ['the trip title “Coast walk”', '2 photos in their present order, with their titles and the texts written on 1 photo',
    '2 waypoints', 'the colours and emoji of 1 location', 'time machine keeps a snapshot']) {
    assert.ok(asked.includes(named), `the question names ${named}: ${asked}`);
  }
  await shot(page, 'media-panel-replace-question');
  await question.getByRole('button', { name: 'Keep the gallery' }).click();
  await question.waitFor({ state: 'hidden' });
  assert.deepEqual(readJson(tripCopy), CURATED, 'keeping leaves the gallery as it was');
  assert.equal(resolved(), resolvedBefore, 'no photo was fetched for a generation');

  await page.locator('[data-media-action="generate"]').click();
  await question.getByRole('button', { name: 'Replace the gallery' }).click();
  await page.locator('[data-media="result"]', { hasText: '3 photos in 1 location were' }).waitFor();
  assert.deepEqual(readJson(tripCopy).photos.map((p) => p.filename), ['duomo.jpg', 'rome_1.jpg', 'venice_2.png']);
  await shot(page, 'media-panel-replaced');

  await page.getByRole('button', { name: 'Undo: bring the previous gallery back' }).click();
  await page.locator('[data-media="result"]', { hasText: 'The previous gallery is back (2 photos)' }).waitFor();
  assert.deepEqual(readJson(tripCopy), CURATED);
  const shown = await (await fetch(`${server.baseUrl}/api/gallery/curated/data`)).json();
  assert.equal(shown.trip.title, 'Coast walk');
  const snapshots = await (await fetch(`${server.baseUrl}/api/project/curated/time-machine/snapshots`)).json();
  assert.equal(snapshots.snapshots.filter((snap) => snap.id.startsWith('before-gallery_')).length, 1);
  assert.deepEqual(consoleErrors.filter((e) => !e.startsWith('Failed to load resource')), []);
});

test('without a key the panel asks for one first, and Connect comes back with a sentence', async () => {
  const { page, consoleErrors } = await openPage(browser, `${server.baseUrl}/dashboard/project/fresh`);
  await page.locator('[data-media="state"]', { hasText: 'Needs an app key' }).waitFor();
  const setup = page.locator('[data-media="setup"]');
  assert.ok(await setup.isVisible());
  assert.match(await setup.innerText(), /dropbox\.com\/developers\/apps/);
  assert.equal(await setup.locator('[data-media="redirect-uri"]').innerText(), `${server.baseUrl}/auth/dropbox/callback`);
  const keyBox = page.getByLabel('Dropbox app key');
  assert.ok(await keyBox.isVisible(), 'the key box is open, not hidden in a fold');
  assert.equal(await page.locator('[data-media="connect"]').isVisible(), false);
  await shot(page, 'media-panel-needs-key');

  // An old bookmark or another page's Connect link still comes back here, in words.
  await page.goto(`${server.baseUrl}/auth/dropbox/start/fresh?return_url=${encodeURIComponent(`${server.baseUrl}/dashboard/project/fresh`)}`);
  await page.waitForURL(`${server.baseUrl}/dashboard/project/fresh`);
  await page.locator('[data-media="notice"]', { hasText: 'this project has no Dropbox app key' }).waitFor();

  await keyBox.fill('freshKey42');
  await page.getByRole('button', { name: 'Save key' }).click();
  await page.locator('[data-media="notice"]', { hasText: 'Now connect Dropbox' }).waitFor();
  await page.locator('[data-media="connect"]').waitFor();
  assert.equal(await setup.isVisible(), false);

  fake.state.decline = true;
  await page.locator('[data-media="connect"]').click();
  await page.locator('[data-media="notice"]', { hasText: 'access was declined on the Dropbox page' }).waitFor();
  assert.equal(page.url(), `${server.baseUrl}/dashboard/project/fresh`);
  fake.state.decline = false;

  fake.state.refuseTokens = true;
  await page.locator('[data-media="connect"]').click();
  await page.locator('[data-media="notice"]', { hasText: 'Dropbox was not connected: Dropbox token endpoint answered 400' }).waitFor();
  await shot(page, 'media-panel-connect-failed');
  fake.state.refuseTokens = false;

  await page.locator('[data-media="connect"]').click();
  await page.locator('[data-media="state"]', { hasText: 'Connected' }).waitFor();
  assert.equal(fake.state.calls.filter((c) => c.path === '/oauth2/token').at(-1).body.includes('client_id=freshKey42'), true);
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

// Runs last: it saves an imgbb key into the workbench's data root.
test('an upload without an imgbb key points to the key box below, not to server files', async () => {
  const { page, consoleErrors } = await openPage(browser, `${server.baseUrl}/image-picker?project=trip`);
  await page.getByLabel('Image file').setInputFiles({ name: 'dot.png', mimeType: 'image/png', buffer: Buffer.from('PNGDATA') });
  await page.getByRole('button', { name: 'Upload', exact: true }).click();
  const notice = page.locator('[data-picker="notice"]');
  await notice.getByText('No imgbb API key is saved yet').waitFor();
  assert.match(await notice.textContent(), /imgbb API key box below/);
  assert.doesNotMatch(await notice.textContent(), /\.env|security\//);
  const keyBox = page.getByLabel('imgbb API key');
  assert.ok(await keyBox.isVisible(), 'the key box is opened');
  assert.ok(await keyBox.evaluate((input) => input === document.activeElement), 'and has the focus');
  await shot(page, 'image-picker-key-missing');
  await keyBox.fill('my-imgbb-key');
  await page.getByRole('button', { name: 'Save key' }).click();
  await notice.getByText('ImgBB key saved! Now upload the image again.').waitFor();
  assert.deepEqual(consoleErrors.filter((e) => !e.startsWith('Failed to load resource')), []);
});
