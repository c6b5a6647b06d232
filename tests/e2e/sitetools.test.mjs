// Site tools in a real browser: admin panels added from a project's dashboard, working
// on the project's preview host and taken out again, and the palette editor.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { useWorkbench, openPage, readJson } from './harness.mjs';

const shots = process.env.ORVEX_SCREENSHOTS || '';
const BAD_PAGE = '<html><head><title>Old news</title><meta name="robots" content="noindex,nofollow"></head>'
  + '<body><p>Old news. <a href="/news.html">click here</a> <a href="javascript:history.back()">Back</a></p>'
  + '<img src="/photo.jpg"></body></html>';
const PAGE = '<!doctype html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>Shop</title>\n</head>\n'
  + '<body>\n<h1>Mountain Trails</h1>\n<p>Our shop.</p>\n</body>\n</html>\n';

function write(file, text) {
  mkdirSync(join(file, '..'), { recursive: true });
  writeFileSync(file, text);
}

const workbench = useWorkbench({
  prepare: async (dataRoot) => {
    const data = join(dataRoot, 'data');
    write(join(data, 'shop', 'orvex_blotter.json'), JSON.stringify({ dev_project: 'shop', project_name: 'Shop', project_type: 'html' }));
    write(join(data, 'shop', 'source', 'index.html'), PAGE);
    write(join(data, 'shop_trip', 'index.html'), PAGE);
    write(join(data, 'shop_trip', 'news', 'bad.html'), BAD_PAGE);
    write(join(data, 'shop', 'backup', 'v1', 'index.html'), BAD_PAGE);
    // The palette is kept under the working directory the workbench starts in.
    mkdirSync(join(dataRoot, '..', 'static'), { recursive: true });
  },
});

const tripPage = () => join(workbench.server.dataRoot, 'data', 'shop_trip', 'index.html');
const shot = async (page, name) => { if (shots) await page.screenshot({ path: join(shots, `${name}.png`), fullPage: true }); };

async function setPanel(page, id, action) {
  const row = page.locator(`#panel-list li[data-panel="${id}"]`);
  await row.locator(`button[data-action="${action}"]`).click();
  await row.locator(`button[data-action="${action === 'add' ? 'remove' : 'add'}"]`).waitFor();
}

test('panels are added from the dashboard, work on the preview and come out byte for byte', async () => {
  const { server, browser } = workbench;
  const { page, context } = await openPage(browser, `${server.baseUrl}/dashboard/project/shop`);
  await page.locator('#panel-list li[data-panel]').first().waitFor();
  assert.equal(await page.locator('#panel-list li[data-panel]').count(), 4);
  for (const id of ['orvex-health', 'orvex-health-helper', 'folder-size']) await setPanel(page, id, 'add');
  assert.equal(await page.locator('#module-list li[data-module="folder-size"] strong').textContent(), 'Folder Size');
  assert.deepEqual(Object.keys(readJson(join(server.dataRoot, 'data', 'shop', 'orvex_blotter.json')).admin_modules),
    ['orvex-health', 'orvex-health-helper', 'folder-size']);

  const preview = await openPage(browser, `http://shop.localhost:${server.port}/`);
  const p = preview.page;
  await p.locator('#orvex-health-admin-panel .oap-score').waitFor({ timeout: 30000 });
  assert.match(await p.locator('#orvex-health-admin-panel [data-summary]').textContent(), /\d+ of 7 categories passed/);
  await p.locator('#orvex-health-helper-admin-panel details').first().waitFor({ timeout: 30000 });
  assert.equal(await p.locator('#orvex-health-helper-admin-panel details').count(), 7);
  assert.ok(await p.locator('#orvex-health-helper-admin-panel pre').count() >= 5, 'fix commands are shown');
  // The folder sizes come from another endpoint: a list, or a sentence saying why not.
  const sizes = p.locator('#folder-size-admin-panel .oap-status');
  await p.waitForFunction(() => !document.querySelector('#folder-size-admin-panel .oap-status').classList.contains('oap-busy'));
  assert.match(await sizes.textContent(), /largest of|no sub-folders|could not be measured: \w/);
  assert.doesNotMatch(await sizes.textContent(), /[{}]/, 'no raw JSON');
  await shot(p, 'panels-preview');
  await preview.context.close();

  for (const id of ['folder-size', 'orvex-health', 'orvex-health-helper']) await setPanel(page, id, 'remove');
  assert.equal(readFileSync(tripPage(), 'utf8'), PAGE);
  await context.close();
});

test('the SEO panel analyses the project and edits the tags of its page', async () => {
  const { server, browser } = workbench;
  const { page, context } = await openPage(browser, `${server.baseUrl}/dashboard/project/shop`);
  await page.locator('#panel-list li[data-panel="seo-analyzer"]').waitFor();
  await setPanel(page, 'seo-analyzer', 'add');

  const preview = await openPage(browser, `http://shop.localhost:${server.port}/`);
  const seo = preview.page.locator('#seo-analyzer-admin-panel');
  await seo.locator('.oap-score').waitFor({ timeout: 15000 });
  assert.match(await seo.locator('.oap-score').textContent(), /^\d+\/100$/);
  assert.match(await seo.locator('.oap-chips').textContent(), /mountain \(1\)/);
  const meta = seo.locator('fieldset[data-endpoint="update-meta-tags"]');
  // The page's own title went into the managed block: the browser still shows it.
  assert.equal(await preview.page.title(), 'Shop');
  assert.equal(await meta.locator('input[name="title"]').inputValue(), 'Shop');
  await meta.locator('input[name="title"]').fill('Trail Shop');
  await meta.locator('input[name="description"]').fill('Boots and maps');
  await meta.getByRole('button', { name: 'Save' }).click();
  await meta.getByText('Saved to the page').waitFor();
  const breakpoints = seo.locator('fieldset[data-endpoint="update-breakpoints"]');
  await breakpoints.locator('input[name="tablet_max"]').fill('900px');
  await breakpoints.getByRole('button', { name: 'Save' }).click();
  await breakpoints.getByText('Saved to the page').waitFor();
  const html = readFileSync(tripPage(), 'utf8');
  assert.match(html, /<title>Trail Shop<\/title>/);
  assert.match(html, /<meta name="description" content="Boots and maps">/);
  assert.match(html, /--tablet-max: 900px;/);
  assert.match(html, /<meta property="og:title" content="Shop">/);
  assert.equal(html.match(/<title>/g).length, 1);
  await shot(preview.page, 'seo-panel');
  await preview.context.close();

  await setPanel(page, 'seo-analyzer', 'remove');
  assert.ok(!readFileSync(tripPage(), 'utf8').includes('seo-analyzer-script'));
  await context.close();
});

test('the audits of the served pages show on the dashboard and on the SEO panel, worst page first', async () => {
  const { server, browser } = workbench;
  const { page, context } = await openPage(browser, `${server.baseUrl}/dashboard/project/shop`);
  const card = page.locator('#seo-audits');
  await card.locator('details[data-page]').first().waitFor({ timeout: 15000 });
  assert.deepEqual(await card.locator('details[data-page]').evaluateAll((all) => all.map((d) => d.dataset.page)),
    ['news/bad.html', 'index.html'], 'the backup copy is not audited');
  const worst = card.locator('details[data-page="news/bad.html"]');
  assert.equal(await worst.getAttribute('open'), '');
  assert.match(await worst.locator('li[data-audit="is-crawlable"]').textContent(), /noindex,nofollow/);
  assert.match(await card.locator('[data-seo="score"]').textContent(), /^Score \d+\/100$/);
  await shot(page, 'seo-dashboard');

  await page.locator('#panel-list li[data-panel="seo-analyzer"]').waitFor();
  await setPanel(page, 'seo-analyzer', 'add');
  const preview = await openPage(browser, `http://shop.localhost:${server.port}/`);
  const audits = preview.page.locator('#seo-analyzer-admin-panel [data-audits]');
  await audits.locator('details[data-page]').first().waitFor({ timeout: 15000 });
  assert.equal(await audits.locator('details[data-page]').first().getAttribute('data-page'), 'news/bad.html');
  const bad = audits.locator('details[data-page="news/bad.html"]');
  for (const id of ['is-crawlable', 'link-text', 'crawlable-anchors', 'image-alt']) {
    assert.equal(await bad.locator(`li[data-audit="${id}"]`).count(), 1, id);
  }
  assert.match(await bad.locator('li[data-audit="link-text"] code').last().textContent(), /click here/);
  assert.match(await bad.locator('li[data-audit="image-alt"]').textContent(), /alt/);
  await shot(preview.page, 'seo-panel-audits');
  assert.deepEqual(preview.consoleErrors, []);
  await preview.context.close();
  await setPanel(page, 'seo-analyzer', 'remove');
  await context.close();
});

test('the palette editor previews, saves and restores colours', async () => {
  const { server, browser } = workbench;
  const { page, context, consoleErrors } = await openPage(browser, `${server.baseUrl}/palette`);
  const primary = page.locator('.swatch[data-name="--primary"]');
  await primary.waitFor();
  const palette = join(server.home, 'static', 'css', 'orvex-complete-palette.css');

  const pick = async (value) => {
    await primary.locator('input[type=color]').evaluate((input, v) => {
      input.value = v;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }, value);
  };
  await pick('#ff0000');
  assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--primary').trim()), '#ff0000');
  assert.equal(await page.locator('#palette-changes').textContent(), '1 unsaved change');
  await page.locator('#palette-save').click();
  await page.locator('#palette-status.ok').waitFor();
  assert.match(readFileSync(palette, 'utf8'), /--primary: #ff0000;/);

  await pick('#00ff00');
  await page.locator('#palette-save').click();
  await page.getByText(/Palette saved at/).waitFor();
  assert.match(readFileSync(palette, 'utf8'), /--primary: #00ff00;/);
  await shot(page, 'palette');

  await page.locator('#palette-restore').click();
  await page.getByText('The previous palette is back.').waitFor();
  assert.match(readFileSync(palette, 'utf8'), /--primary: #ff0000;/);
  assert.equal(await primary.locator('input[type=color]').inputValue(), '#ff0000');
  assert.ok(existsSync(`${palette}.backup`));
  assert.deepEqual(consoleErrors, []);
  await context.close();
});
