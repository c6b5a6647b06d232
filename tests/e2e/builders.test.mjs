// A person composes a two-page site in the page builder and exports it, and builds a small
// tutorial with a connection in the tutorial builder; both survive a reload.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { useWorkbench, openPage, readJson } from './harness.mjs';

// An image host on loopback, which the workbench may fetch from through the allowed-hosts
// setting as if it were a public one.
const PHOTO = '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="40" height="30" fill="#2a9d8f"/></svg>';
const imageHost = createServer((request, response) => {
  if (request.url !== '/photo.svg') { response.writeHead(404).end(); return; }
  response.writeHead(200, { 'Content-Type': 'image/svg+xml' }).end(PHOTO);
});
await new Promise((resolve) => imageHost.listen(0, '127.0.0.1', resolve));
const imageHostEntry = `127.0.0.1:${imageHost.address().port}`;
after(() => imageHost.close());

const workbench = useWorkbench({ env: { ORVEX_FETCH_ALLOWED_HOSTS: imageHostEntry } });

async function createProject(type, id) {
  const body = new URLSearchParams({ projectName: `Walk ${id}`, projectType: type, devProject: id });
  const answer = await fetch(`${workbench.server.baseUrl}/create-project`, { method: 'POST', body });
  assert.equal(answer.status, 200, await answer.text());
  return `http://${id}.localhost:${workbench.server.port}`;
}

test('the html preview offers the page builder without console errors', async () => {
  const origin = await createProject('html', 'probe-site');
  const { page, context, consoleErrors } = await openPage(workbench.browser, `${origin}/`);
  const link = page.locator('#orvex-next-steps a[href="/creator/"]');
  await link.waitFor({ state: 'visible' });
  await page.waitForLoadState('networkidle');
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

test('a two-page site with a global navigation is built, exported and opened', async () => {
  const id = 'site-walk';
  const origin = await createProject('html', id);
  const { page, context, consoleErrors } = await openPage(workbench.browser, `${origin}/creator/`);
  await page.waitForSelector('#status:has-text("Loaded 1 saved page.")');

  // Home: a navigation bar shown on all pages, then a text dragged onto the page.
  await page.click('.palette__item[data-type="navigation"]');
  await page.check('label:has-text("Show on all pages") input');
  await page.click('button:has-text("Add link")');
  await page.locator('.list-editor fieldset').nth(1).locator('input').nth(0).fill('About');
  await page.locator('.list-editor fieldset').nth(1).locator('input').nth(1).fill('about.html');
  await page.dragAndDrop('.palette__item[data-type="text"]', '.canvas__end');
  await page.locator('.panel textarea').fill('<p>Welcome home</p>');
  assert.equal(await page.locator('#canvas > .card').count(), 2);

  // About: its own page, title and file name.
  await page.click('#add-page');
  await page.locator('.panel label:has-text("Title") + input').fill('About');
  await page.locator('.panel label:has-text("File name") + input').fill('about.html');
  await page.click('.palette__item[data-type="text"]');
  await page.locator('.panel textarea').fill('<p>About us text</p>');
  // The global navigation shows in this page's live preview.
  const preview = page.frameLocator('#preview');
  await preview.locator('nav a:has-text("About")').waitFor();
  await preview.locator('text=About us text').waitFor();

  // An image chosen in the workbench's picker window arrives by postMessage.
  await page.click('.palette__item[data-type="image"]');
  const [picker] = await Promise.all([context.waitForEvent('page'), page.click('.panel button:has-text("Choose…")')]);
  await picker.waitForLoadState();
  assert.equal(new URL(picker.url()).pathname, '/image-picker');
  assert.equal(new URL(picker.url()).searchParams.get('project'), id);
  // A message from any other origin (here the preview itself) is not taken for the picker's.
  await page.evaluate(() => window.postMessage({ type: 'orvex:image-selected', url: 'https://elsewhere.example/x.png' }, '*'));
  await page.waitForTimeout(200);
  assert.equal(await page.locator('.panel .image-field input').inputValue(), '');
  await picker.evaluate(() => window.opener.postMessage({ type: 'orvex:image-selected', url: 'images/hero-illustration.svg' }, '*'));
  await page.waitForSelector('#status:has-text("Image chosen")');
  assert.equal(await page.locator('.panel .image-field input').inputValue(), 'images/hero-illustration.svg');
  await preview.locator('img[src="images/hero-illustration.svg"]').waitFor();
  await picker.close();

  // One change too many, undone.
  await page.click('.palette__item[data-type="button"]');
  assert.equal(await page.locator('#canvas > .card').count(), 3);
  await page.click('#undo');
  assert.equal(await page.locator('#canvas > .card').count(), 2);

  await page.click('#export');
  await page.waitForSelector('#status.status--ok:has-text("Exported 2 pages and 0 images")');
  const out = join(workbench.server.dataRoot, 'data', id, 'source', 'dist', 'upload-to-live');
  for (const file of ['index.html', 'about.html', 'css/modules-styles.css', 'js/site.js']) {
    assert.ok(existsSync(join(out, file)), file);
  }
  const stored = readJson(join(workbench.server.dataRoot, 'data', `${id}_trip`, 'orvex_dropper.json'));
  assert.deepEqual(Object.keys(stored.html_builder.pages), ['index', 'page-2']);
  assert.equal(readJson(join(workbench.server.dataRoot, 'data', id, 'orvex_blotter.json')).html_builder.pages['page-2'].slug, 'about.html');

  // The exported pages open and link to each other through the global navigation.
  const [exported] = await Promise.all([context.waitForEvent('page'), page.click('#export-result a:has-text("Open about.html")')]);
  await exported.waitForLoadState();
  assert.match(await exported.locator('body').innerText(), /About us text/);
  assert.equal(await exported.locator('img').getAttribute('src'), 'images/hero-illustration.svg');
  assert.ok(await exported.locator('img').evaluate((img) => img.complete && img.naturalWidth > 0), 'the local image is exported');
  await exported.click('nav a:has-text("Home")');
  await exported.waitForURL(/upload-to-live\/index\.html$/);
  assert.match(await exported.locator('body').innerText(), /Welcome home/);
  assert.equal(await exported.title(), 'Home');

  // What was saved comes back after a reload.
  await page.reload();
  await page.waitForSelector('#status:has-text("Loaded 2 saved pages")');
  assert.deepEqual(await page.locator('#tabs .tab').allInnerTexts(), ['Home', 'About']);
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

test('a tutorial with a connection is built in the builder and is there after a reload', async () => {
  const id = 'tut-walk';
  const origin = await createProject('tutorial', id);
  const { page, context, consoleErrors } = await openPage(workbench.browser, `${origin}/`);
  await page.click('a:has-text("Open the builder")');
  await page.waitForSelector('.tb-status:has-text("Loaded")');

  await page.click('.tb-add button:has-text("+ Info")');
  await page.waitForSelector('.tb-status--ok:has-text("Added")');
  await page.fill('.tb-editor input[name="title"]', 'Start here');
  await page.click('.tb-editor button:has-text("Save node")');
  await page.waitForSelector('.tb-status--ok:has-text("Saved \\"Start here\\"")');

  await page.click('.tb-add button:has-text("+ Rest stop")');
  await page.waitForSelector('.tb-status--ok:has-text("Added")');
  await page.click('.tb-tree__node[data-node="new-info"]');
  await page.selectOption('.tb-connections select[aria-label="Connect to"]', 'new-rest-stop');
  await page.selectOption('.tb-connections select[aria-label="Connection type"]', 'branches_to');
  await page.click('.tb-connections button:has-text("Connect")');
  await page.waitForSelector('.tb-status--ok:has-text("Connection added.")');
  await page.waitForSelector('line[data-connection="new-info->new-rest-stop"][data-type="branches_to"]', { state: 'attached' });

  // Drag the station to a new place.
  const station = page.locator('.tb-station[data-node="new-info"]');
  await page.locator('.tb-room').scrollIntoViewIfNeeded();
  const room = await page.locator('.tb-room').boundingBox();
  const start = await station.boundingBox();
  await page.mouse.move(start.x + start.width / 2, start.y + 20);
  await page.mouse.down();
  await page.mouse.move(room.x + room.width * 0.2, room.y + room.height * 0.3, { steps: 5 });
  await page.mouse.up();
  await page.waitForSelector('.tb-status--ok:has-text("Moved")');

  // A background from an address, then the Dropbox upload without a connection.
  const svg = 'data:image/svg+xml,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="9"><rect width="16" height="9" fill="#cde"/></svg>');
  await page.fill('input[aria-label="Background image address"]', svg);
  await page.click('button:has-text("Use address")');
  await page.waitForSelector('.tb-room--photo');
  await page.setInputFiles('input[aria-label="Background image file"]', { name: 'room.png', mimeType: 'image/png', buffer: Buffer.from('png') });
  await page.click('button:has-text("Upload to Dropbox")');
  await page.waitForSelector('.tb-status--error:has-text("Dropbox is not connected for this project")');

  const data = readJson(join(workbench.server.dataRoot, 'data', `${id}_trip`, 'gallery-data.json'));
  const node = data.nodes.find((n) => n.id === 'new-info');
  assert.equal(node.title, 'Start here');
  assert.deepEqual(node.connections.map((c) => [c.node_id, c.type]), [['new-rest-stop', 'branches_to']]);
  assert.ok(Math.abs(node.position.x - 20) <= 2 && Math.abs(node.position.y - 30) <= 2, JSON.stringify(node.position));
  assert.equal(data.project.background.url, svg);
  const content = JSON.parse(readFileSync(join(workbench.server.dataRoot, 'data', `${id}_trip`, 'tutorial-content.json'), 'utf8'));
  assert.ok(content.nodes.some((n) => n.id === 'new-rest-stop'));

  await page.reload();
  await page.waitForSelector('.tb-status:has-text("Loaded")');
  await page.waitForSelector('.tb-tree__node[data-node="new-info"]:has-text("Start here")');
  await page.waitForSelector('line[data-connection="new-info->new-rest-stop"]', { state: 'attached' });
  await page.click('button:has-text("Remove background")');
  await page.waitForSelector('.tb-status--ok:has-text("Background removed.")');
  assert.equal(await page.locator('.tb-room--photo').count(), 0);
  // Only the refused upload may complain in the console.
  assert.deepEqual(consoleErrors.filter((e) => !/401/.test(e)), []);
  await context.close();
});

test('an image chosen in the picker is downloaded at export and the global navigation stays on top', async () => {
  const id = 'picked-site';
  const origin = await createProject('html', id);
  const { page, context, consoleErrors } = await openPage(workbench.browser, `${origin}/creator/`);
  await page.waitForSelector('#status:has-text("Loaded 1 saved page.")');

  // Home: a navigation bar first, shown on all pages, then a text.
  await page.click('.palette__item[data-type="navigation"]');
  await page.check('label:has-text("Show on all pages") input');
  await page.click('.palette__item[data-type="text"]');
  await page.locator('.panel textarea').fill('<p>Welcome home</p>');

  // A second page with its own text and an image taken by its address in the picker.
  await page.click('#add-page');
  await page.locator('.panel label:has-text("File name") + input').fill('gallery.html');
  await page.click('.palette__item[data-type="text"]');
  await page.locator('.panel textarea').fill('<p>Gallery text</p>');
  await page.click('.palette__item[data-type="image"]');
  const [picker] = await Promise.all([context.waitForEvent('page'), page.click('.panel button:has-text("Choose…")')]);
  await picker.waitForLoadState();
  const photo = `http://${imageHostEntry}/photo.svg`;
  await picker.click('[data-tab="address"]');
  await picker.fill('[data-picker="address-form"] input[name="url"]', photo);
  await picker.click('[data-picker="address-form"] button[type="submit"]');
  await picker.waitForSelector('[data-picker="preview"]:not([hidden])');
  await Promise.all([picker.waitForEvent('close'), picker.click('[data-picker="use"]')]);
  await page.waitForSelector('#status:has-text("Image chosen")');

  // The live preview of the second page already shows the navigation above its own text.
  const preview = page.frameLocator('#preview');
  await preview.locator('img[src="' + photo + '"]').waitFor();
  assert.equal(await preview.locator('.module-container > *').first().evaluate((node) => node.tagName), 'NAV');

  await page.click('#export');
  await page.waitForSelector('#status.status--ok:has-text("Exported 2 pages and 1 images")');
  const [exported] = await Promise.all([context.waitForEvent('page'), page.click('#export-result a:has-text("Open gallery.html")')]);
  await exported.waitForLoadState();
  const blocks = await exported.locator('.module-container > *').evaluateAll((nodes) => nodes.map((n) => n.tagName));
  assert.deepEqual(blocks, ['NAV', 'DIV', 'FIGURE']);
  assert.equal(await exported.locator('img').getAttribute('src'), 'images/photo.svg');
  assert.ok(await exported.locator('img').evaluate((img) => img.complete && img.naturalWidth === 40), 'the downloaded copy shows');
  const out = join(workbench.server.dataRoot, 'data', id, 'source', 'dist', 'upload-to-live');
  assert.equal(readFileSync(join(out, 'images', 'photo.svg'), 'utf8'), PHOTO);
  assert.doesNotMatch(readFileSync(join(out, 'gallery.html'), 'utf8'), /127\.0\.0\.1/);
  // The home page keeps its navigation first as well.
  await exported.click('nav a:has-text("Home")');
  await exported.waitForURL(/upload-to-live\/index\.html$/);
  assert.equal(await exported.locator('.module-container > *').first().evaluate((node) => node.tagName), 'NAV');
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

test('a long text summary wraps and keeps the module buttons inside the canvas', async () => {
  const origin = await createProject('html', 'long-summary');
  const { page, context, consoleErrors } = await openPage(workbench.browser, `${origin}/creator/`);
  await page.waitForSelector('#status:has-text("Loaded 1 saved page.")');
  await page.click('.palette__item[data-type="text"]');
  const words = 'A long opening paragraph about the harbour walks we offer all year round, '.repeat(6);
  await page.locator('.panel textarea').fill(`<p>${words}${'x'.repeat(300)}</p>`);
  const card = page.locator('#canvas > .card').first();
  await card.locator('.card__summary').filter({ hasText: 'harbour' }).waitFor();
  const canvas = await page.locator('#canvas').boundingBox();
  const panel = await page.locator('#panel').boundingBox();
  const remove = await card.locator('button[aria-label="Remove"]').boundingBox();
  assert.ok(remove.x + remove.width <= canvas.x + canvas.width, `Remove ends at ${remove.x + remove.width}, the canvas at ${canvas.x + canvas.width}`);
  assert.ok(remove.x + remove.width < panel.x, 'Remove is left of the settings panel');
  const summary = card.locator('.card__summary');
  const lines = await summary.evaluate((node) => node.getBoundingClientRect().height / parseFloat(getComputedStyle(node).lineHeight));
  assert.ok(lines > 1.5, `the summary takes ${lines} lines`);
  // The buttons still work: the module is removed.
  await card.locator('button[aria-label="Remove"]').click();
  assert.equal(await page.locator('#canvas > .card').count(), 0);
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

// Pairs of stations in one room whose boxes overlap, named by node id or label, that
// involve a new node (the starter's own stations are placed by hand).
async function newStationsOverlapping(page, selector) {
  return page.locator(selector).evaluateAll((nodes) => {
    const boxes = nodes.map((n) => ({ id: n.dataset.node || n.getAttribute('aria-label'), r: n.getBoundingClientRect() }));
    const pairs = [];
    boxes.forEach((a, i) => boxes.slice(i + 1).forEach((b) => {
      if (a.r.left < b.r.right && b.r.left < a.r.right && a.r.top < b.r.bottom && b.r.top < a.r.bottom) pairs.push(`${a.id} / ${b.id}`);
    }));
    return pairs.filter((pair) => /new/i.test(pair));
  });
}

test('new tutorial nodes land where nothing is, and a new grouper shows its number in the white room', async () => {
  const id = 'tut-places';
  const origin = await createProject('tutorial', id);
  const { page, context, consoleErrors } = await openPage(workbench.browser, `${origin}/builder/`);
  await page.waitForSelector('.tb-status:has-text("Loaded")');
  for (const kind of ['Info', 'Info', 'Grouper', 'Rest stop']) {
    const before = await page.locator('.tb-station').count();
    await page.click(`.tb-add button:has-text("+ ${kind}")`);
    await page.waitForFunction((n) => document.querySelectorAll('.tb-station').length === n + 1, before);
    await page.waitForSelector('.tb-status--ok:has-text("Added")');
  }
  assert.equal(await page.locator('.tb-station').count(), 9);
  assert.deepEqual(await newStationsOverlapping(page, '.tb-station'), []);

  await page.click('a:has-text("View the white room")');
  await page.waitForSelector('.wr-station');
  assert.equal(await page.locator('.wr-station').count(), 9);
  assert.deepEqual(await newStationsOverlapping(page, '.wr-station'), []);
  // Every grouper carries the number of nodes it holds, the new empty one included.
  const groupers = await page.locator('.wr-station--groupers').evaluateAll((nodes) =>
    nodes.map((n) => [n.querySelector('.wr-station__label').textContent, n.querySelector('.wr-station__shape').textContent]));
  assert.equal(groupers.length, 4);
  assert.deepEqual(groupers.find(([label]) => label === 'New grouper'), ['New grouper', '0']);
  for (const [label, number] of groupers) assert.match(number, /^\d+$/, label);
  assert.deepEqual(consoleErrors, []);
  await context.close();
});
