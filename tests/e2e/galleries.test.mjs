// A person edits a gallery in its grid editor (fields, order, waypoints), exports a
// standalone page and opens it from disk, browses the galleries page and searches the
// waypoint universe.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { useWorkbench, openPage, readJson, repoRoot } from './harness.mjs';

const ID = 'coast-trip';
const starter = join(repoRoot, 'resources', 'orvex_gallery_multi_project_source', 'source', 'dist');

// The starter's built site as a gallery project's trip directory, names filled in.
function layGallery(dataRoot) {
  const data = join(dataRoot, 'data');
  mkdirSync(join(data, ID), { recursive: true });
  writeFileSync(join(data, ID, 'orvex_blotter.json'), JSON.stringify({ dev_project: ID, project_type: 'gallery' }));
  const trip = join(data, `${ID}_trip`);
  cpSync(starter, trip, { recursive: true });
  const fill = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) fill(path);
      else if (name.endsWith('.html')) writeFileSync(path, readFileSync(path, 'utf8').replaceAll('CURRENT_PROJECT', ID));
    }
  };
  fill(trip);
}

const workbench = useWorkbench({ prepare: layGallery });
const gallery = () => `http://${ID}.localhost:${workbench.server.port}`;
const tripRecord = () => readJson(join(workbench.server.dataRoot, 'data', `${ID}_trip`, 'gallery-data.json'));

// Failed requests and script errors of a page. The Dropbox status is asked by the
// editor's Dropbox panel and belongs to the media endpoints; its absence is not ours.
function watchFailures(page, consoleErrors) {
  const failed = [];
  page.on('response', (r) => { if (r.status() >= 400 && !r.url().includes('/dropbox/status')) failed.push(`${r.status()} ${r.url()}`); });
  return () => [...failed, ...consoleErrors.filter((text) => !text.startsWith('Failed to load resource'))];
}

async function cardOrder(page) {
  return page.locator('.e-card').evaluateAll((cards) => cards.map((c) => c.dataset.filename));
}

test('grid editor: a new title and caption and a swapped pair survive a reload', async () => {
  const { page, context, consoleErrors } = await openPage(workbench.browser);
  const failures = watchFailures(page, consoleErrors);
  await page.goto(`${gallery()}/grid/?edit=1`);
  await page.waitForSelector('.e-card');
  const before = await cardOrder(page);
  const first = page.locator('.e-card').first();
  await first.getByLabel('Title').fill('Harbour at dawn');
  await first.getByLabel('Caption').fill('Première lumière sur le port');
  await page.locator('.e-card').nth(0).locator('.e-card__img').dragTo(page.locator('.e-card').nth(1).locator('.e-card__img'));
  assert.deepEqual((await cardOrder(page)).slice(0, 2), [before[1], before[0]]);
  await page.getByRole('button', { name: 'Save photos' }).click();
  await page.getByText(/Saved the photos at/).waitFor();

  await page.reload();
  await page.waitForSelector('.e-card');
  assert.deepEqual(await cardOrder(page), [before[1], before[0], ...before.slice(2)]);
  const moved = page.locator(`.e-card[data-filename="${before[0]}"]`);
  assert.equal(await moved.getByLabel('Title').inputValue(), 'Harbour at dawn');
  assert.equal(await moved.getByLabel('Caption').inputValue(), 'Première lumière sur le port');
  assert.equal(tripRecord().photos[1].caption, 'Première lumière sur le port');
  assert.deepEqual(failures(), []);
  await context.close();
});

test('grid editor: a waypoint pinned on a photo is stored with its place', async () => {
  const { page, context } = await openPage(workbench.browser, `${gallery()}/grid/?edit=1`);
  await page.waitForSelector('.e-card');
  const card = page.locator('.e-card').nth(2);
  const filename = await card.getAttribute('data-filename');
  await card.getByRole('button', { name: /^Waypoints/ }).click();
  const dialog = page.getByRole('dialog');
  await dialog.locator('.e-media img').click({ position: { x: 40, y: 30 } });
  const count = await dialog.locator('.e-points li').count();
  await dialog.getByLabel(`Waypoint ${count} title`).fill('Lookout');
  await dialog.getByLabel('Terms (comma separated)').last().fill('view, cliff');
  await dialog.getByRole('button', { name: 'Save waypoints' }).click();
  await page.getByText(/Saved the waypoints at/).waitFor();
  const answer = await (await fetch(`${workbench.server.baseUrl}/api/gallery/${ID}/waypoints/${filename}`)).json();
  const pinned = answer.waypoints.at(-1);
  assert.equal(pinned.title, 'Lookout');
  assert.deepEqual(pinned.infoTerms, ['view', 'cliff']);
  assert.ok(pinned.x > 0 && pinned.y > 0);
  await context.close();
});

test('a failed save says so in a sentence', async () => {
  const { page, context } = await openPage(workbench.browser, `${gallery()}/grid/?edit=1`);
  await page.waitForSelector('.e-card');
  await page.route('**/photos/update', (route) => route.fulfill({ status: 200, contentType: 'application/json',
    body: JSON.stringify({ success: false, error: 'gallery-data.json not found in project' }) }));
  await page.locator('.e-card').first().getByLabel('Title').fill('Anything');
  await page.getByRole('button', { name: 'Save photos' }).click();
  await page.locator('.e-state--error').waitFor();
  assert.equal(await page.locator('.e-state').innerText(), 'Could not save the photos: gallery-data.json not found in project.');
  await context.close();
});

test('the standalone export opens from disk with the edited gallery', async () => {
  const { page, context } = await openPage(workbench.browser, `${gallery()}/grid/?export=1`);
  await page.waitForSelector('.gr-card');
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Export Standalone' }).click(),
  ]);
  const file = join(mkdtempSync(join(tmpdir(), 'orvex-export-')), 'grid.html');
  await download.saveAs(file);
  const html = readFileSync(file, 'utf8');
  assert.match(html, /window\.ORVEX_GALLERY_DATA = /);
  assert.doesNotMatch(html, /<script src="\.\.\/gallery-kit\/(editor|photo-editor)\.js"/);

  const offline = await workbench.browser.newContext({ offline: true });
  const standalone = await offline.newPage();
  const errors = [];
  standalone.on('pageerror', (error) => errors.push(String(error)));
  await standalone.goto(pathToFileURL(file).href);
  await standalone.waitForSelector('.gr-card');
  assert.equal(await standalone.locator('.gr-card').count(), tripRecord().photos.length);
  assert.match(await standalone.locator('body').innerText(), /Harbour at dawn/);
  const images = await standalone.locator('.gr-card img').evaluateAll((all) => all.map((img) => img.naturalWidth > 0 && img.src.startsWith('data:')));
  assert.ok(images.every(Boolean), 'every picture is embedded and shows');
  assert.deepEqual(errors, []);
  await offline.close();
  await context.close();
});

test('the galleries page lists the gallery with its links', async () => {
  const { page, context, consoleErrors } = await openPage(workbench.browser, `${workbench.server.baseUrl}/galleries`);
  const card = page.locator(`.gallery-card[data-project="${ID}"]`);
  await card.waitFor();
  assert.match(await card.innerText(), /Six Days, Six Places/);
  assert.equal(await card.getByRole('link', { name: 'Edit' }).getAttribute('href'), `${gallery()}/grid/?edit=1`);
  assert.match(await page.locator('#galleries-status').innerText(), /1 gallery\./);
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

test('the galleries page export says what it gives, and gives that', async () => {
  const { page, context, consoleErrors } = await openPage(workbench.browser, `${workbench.server.baseUrl}/galleries`);
  const card = page.locator(`.gallery-card[data-project="${ID}"]`);
  const [notice] = await Promise.all([page.waitForEvent('popup'), card.getByRole('link', { name: 'Export grid page' }).click()]);
  await notice.getByRole('heading', { name: 'Export the Grid view as one page' }).waitFor();
  const said = await notice.locator('body').innerText();
  assert.doesNotMatch(said, /All three templates|Full editing|completely offline/);
  const named = said.match(/downloads it as one HTML file, (\S+)\. /)[1];
  assert.equal(named, `${ID}-grid.html`);
  if (process.env.ORVEX_SCREENSHOTS) await notice.screenshot({ path: join(process.env.ORVEX_SCREENSHOTS, 'gallery-export-notice.png') });

  await notice.getByRole('link', { name: 'Go to Gallery' }).click();
  await notice.waitForSelector('.gr-card');
  const [download] = await Promise.all([
    notice.waitForEvent('download'),
    notice.getByRole('button', { name: 'Export Standalone' }).click(),
  ]);
  assert.equal(download.suggestedFilename(), named, 'the file is the one the notice named');
  const file = join(mkdtempSync(join(tmpdir(), 'orvex-export-')), named);
  await download.saveAs(file);
  const standalone = await (await workbench.browser.newContext({ offline: true })).newPage();
  await standalone.goto(pathToFileURL(file).href);
  await standalone.waitForSelector('.gr-card');
  // One view, to look at: no links to the other views, no editing controls.
  assert.equal(await standalone.getByRole('navigation', { name: 'Gallery views' }).count(), 0);
  assert.equal(await standalone.locator('input, textarea, .e-card').count(), 0);
  await standalone.context().close();
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

test('importing a gallery into the universe makes its waypoints searchable', async () => {
  const { page, context, consoleErrors } = await openPage(workbench.browser, `${workbench.server.baseUrl}/waypoint-galaxy`);
  await page.getByLabel('Gallery project').selectOption(ID);
  await page.getByRole('button', { name: 'Import waypoints' }).click();
  await page.getByText(/^Imported \d+ waypoints? from coast-trip/).waitFor();
  await page.getByLabel('Term', { exact: true }).fill('PIER');
  await page.getByRole('button', { name: 'Search' }).click();
  const hit = page.locator('#search-results button').first();
  await hit.waitFor();
  assert.match(await hit.innerText(), /Old pier/);
  await hit.click();
  await page.locator('#galaxy-detail:not([hidden]) h3').first().waitFor();
  assert.equal(await page.locator('#galaxy-detail h3').first().innerText(), 'Old pier');
  assert.ok(await page.locator('#galaxy-graph circle').count() >= 1);
  assert.deepEqual(consoleErrors, []);
  await context.close();
});
