// Three first-use flows walked as a new user walks them: a React edit built into the
// preview (first without installed packages, then after npm install), a palette saved
// from the workbench started in its code root and seen on the other pages, and the SEO
// panel answering on the page "Open the page they are on" opens, for every project type.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative } from 'node:path';
import { useWorkbench, openPage, startServer, repoRoot, binary } from './harness.mjs';

const workbench = useWorkbench();
const shots = process.env.ORVEX_SCREENSHOTS || '';
const shot = async (page, name) => { if (shots) await page.screenshot({ path: join(shots, `${name}.png`), fullPage: true }); };
const cleanups = [];
after(async () => { for (const cleanup of cleanups) await cleanup(); });

const projectDir = (id) => join(workbench.server.dataRoot, 'data', id);

async function createThroughForm(type, id) {
  const { page, context } = await openPage(workbench.browser, `${workbench.server.baseUrl}/`);
  await page.fill('[name="projectName"]', `Flow ${type}`);
  await page.selectOption('[name="projectType"]', type);
  await page.fill('[name="devProject"]', id);
  await Promise.all([
    page.waitForURL(`**/project/${id}`, { timeout: 30000 }),
    page.click('button[type="submit"]'),
  ]);
  await context.close();
}

// What the summary tells the user to run. The packages come from the npm registry the
// first time and from npm's own cache after that (--prefer-offline).
function npmInstall(folder) {
  const result = spawnSync('npm', ['install', '--no-audit', '--no-fund', '--prefer-offline'], {
    cwd: folder, encoding: 'utf8', timeout: 300000,
  });
  assert.equal(result.status, 0, `npm install failed:\n${result.stdout}\n${result.stderr}`);
}

// Clicks "Build and update preview" and answers the status line and the HTTP status.
async function buildAndUpdate(page) {
  const button = page.getByRole('button', { name: 'Build and update preview' });
  const [answer] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith('/build-and-update')),
    button.click(),
  ]);
  await page.waitForFunction(() => {
    const status = document.querySelector('[data-pub="build-status"]');
    return status && !/Running the build script/.test(status.textContent);
  });
  return { status: answer.status(), line: await page.locator('[data-pub="build-status"]').innerText() };
}

async function previewText(id) {
  const { page, context } = await openPage(workbench.browser, `http://${id}.localhost:${workbench.server.port}/`);
  await page.locator('#root *').first().waitFor();
  const text = await page.locator('body').innerText();
  await context.close();
  return text;
}

test('a React edit reaches the preview once the packages are installed, and never before', async () => {
  const id = 'flow-react';
  await createThroughForm('react', id);
  const app = join(projectDir(id), 'source', 'src', 'App.jsx');
  const edited = readFileSync(app, 'utf8').replace('A small, real React project.', 'Trail notes, edited today.');
  assert.notEqual(edited, readFileSync(app, 'utf8'), 'the starter text to edit is there');
  writeFileSync(app, edited);

  const { page, context, consoleErrors } = await openPage(workbench.browser, `${workbench.server.baseUrl}/dashboard/project/${id}`);
  await page.locator('details.pub-section summary', { hasText: 'Build' }).click();
  const cold = await buildAndUpdate(page);
  assert.equal(cold.status, 500, 'a build without its packages is not a success');
  await shot(page, 'flow-react-cold');
  assert.match(cold.line, /^Not built: packages not installed \(.*vite.*\)\. Install them with: cd .+ && npm install$/);
  assert.ok(cold.line.includes(`cd ${projectDir(id)} && npm install`), cold.line);
  assert.doesNotMatch(cold.line, /success/i);
  assert.doesNotMatch(await previewText(id), /Trail notes/);

  npmInstall(projectDir(id));
  const warm = await buildAndUpdate(page);
  assert.equal(warm.status, 200);
  assert.equal(warm.line, `Project '${id}' built and updated successfully!`);
  assert.match(await page.locator('[data-pub="build-output"]').innerText(), /Copied \d+ files/);
  await shot(page, 'flow-react-build');
  assert.match(await previewText(id), /Trail notes, edited today\./);
  assert.deepEqual(consoleErrors, ['Failed to load resource: the server responded with a status of 500 (Internal Server Error)'],
    'the refused build is the only failed request');
  await context.close();
});

// --- palette ---------------------------------------------------------------------------

async function pickPrimary(page, value) {
  await page.locator('.swatch[data-name="--primary"] input[type=color]').evaluate((input, v) => {
    input.value = v;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, value);
}

const primaryOf = (page) => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--primary').trim());

// `make run` without its install and build steps, on a copy of the code root so that the
// checkout's own resources stay untouched.
function makeRun(codeRoot) {
  return ['make', '-s', '-C', repoRoot, '-o', 'deps-run', '-o', 'build-workbench', 'run',
    `BUILD_DIR=${relative(repoRoot, dirname(binary))}`, `ORVEX_CODE_ROOT=${codeRoot}`];
}

test('started by make run, the workbench saves the palette and every page shows it at once', async () => {
  const codeRoot = mkdtempSync(join(tmpdir(), 'orvex-code-root-'));
  cpSync(join(repoRoot, 'resources'), codeRoot, { recursive: true });
  const server = await startServer({ command: makeRun(codeRoot) });
  cleanups.push(async () => { await server.stop(); rmSync(codeRoot, { recursive: true, force: true }); });

  const { page, context, consoleErrors } = await openPage(workbench.browser, `${server.baseUrl}/palette`);
  await page.locator('.swatch[data-name="--primary"]').waitFor();
  await pickPrimary(page, '#c2410c');
  await page.locator('#palette-save').click();
  await page.locator('#palette-status.ok').waitFor();
  assert.match(await page.locator('#palette-status').innerText(), /Palette saved at/);
  assert.match(readFileSync(join(codeRoot, 'static', 'css', 'orvex-complete-palette.css'), 'utf8'), /--primary: #c2410c;/);
  assert.equal(await page.locator('#palette-changes').innerText(), 'No unsaved changes');
  assert.match(await page.locator('#info-current').innerText(), /^saved /);

  // Another page of the workbench, opened after the save, is drawn in the saved colour.
  const dashboard = await openPage(workbench.browser, `${server.baseUrl}/dashboard`);
  assert.equal(await primaryOf(dashboard.page), '#c2410c');
  const button = dashboard.page.locator('.btn-primary').first();
  assert.equal(await button.evaluate((b) => getComputedStyle(b).backgroundColor), 'rgb(194, 65, 12)');
  await shot(dashboard.page, 'flow-palette-dashboard');
  await dashboard.context.close();
  assert.deepEqual(consoleErrors, []);
  await context.close();
});

test('started in a folder without static/, saving says why and writes nothing', async () => {
  const { server, browser } = workbench;
  const { page, context } = await openPage(browser, `${server.baseUrl}/palette`);
  await page.locator('.swatch[data-name="--primary"]').waitFor();
  await pickPrimary(page, '#123456');
  const [answer] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith('/update-palette')),
    page.locator('#palette-save').click(),
  ]);
  assert.equal(answer.status(), 500);
  assert.deepEqual(await answer.json(), { detail: 'Server error updating file' });
  await page.locator('#palette-status.error').waitFor();
  const status = await page.locator('#palette-status').innerText();
  assert.match(status, /^The palette was not saved: Server error updating file\./);
  assert.match(status, /static\/css/);
  assert.match(status, /code root/);
  assert.equal(existsSync(join(server.home, 'static')), false);
  await context.close();
});

// --- SEO panel --------------------------------------------------------------------------

async function createProject(type, id) {
  const body = new URLSearchParams({ projectName: `Flow ${type}`, projectType: type, devProject: id });
  const answer = await fetch(`${workbench.server.baseUrl}/create-project`, { method: 'POST', body });
  assert.equal(answer.status, 200, await answer.text());
}

for (const type of ['react', 'html', 'gallery', 'tutorial']) {
  test(`${type}: "Open the page they are on" opens a page where the SEO panel answers`, async () => {
    const id = `seo-${type}`;
    await createProject(type, id);
    const { page, context, consoleErrors } = await openPage(workbench.browser, `${workbench.server.baseUrl}/dashboard/project/${id}`);
    const row = page.locator('#panel-list li[data-panel="seo-analyzer"]');
    await row.locator('button[data-action="add"]').click();
    await row.locator('button[data-action="remove"]').waitFor();

    const [panelPage] = await Promise.all([context.waitForEvent('page'), page.locator('#panel-preview').click()]);
    panelPage.on('pageerror', (error) => consoleErrors.push(String(error)));
    // The browser's own look for /favicon.ico is not the page's doing.
    panelPage.on('console', (message) => {
      if (message.type() === 'error' && !message.location().url.endsWith('/favicon.ico')) consoleErrors.push(message.text());
    });
    await panelPage.waitForLoadState('load');
    const seo = panelPage.locator('#seo-analyzer-admin-panel');
    await seo.locator('.oap-status.oap-ok, .oap-status.oap-error').waitFor({ timeout: 15000 });
    assert.equal(await seo.locator('.oap-status').innerText(), 'Analysis done. Edit the tags of this page below.');
    assert.match(await seo.locator('.oap-score').innerText(), /^\d+\/100$/);

    // Its forms write this very page.
    const meta = seo.locator('fieldset[data-endpoint="update-meta-tags"]');
    assert.equal(await meta.locator('input[name="title"]').inputValue(), `${id} · project home`, 'the title the page holds');
    await meta.locator('input[name="description"]').fill(`About ${id}`);
    await meta.getByRole('button', { name: 'Save' }).click();
    await meta.getByText('Saved to the page').waitFor();
    const served = await (await fetch(panelPage.url())).text();
    assert.match(served, new RegExp(`<meta name="description" content="About ${id}">`));
    await shot(panelPage, `flow-seo-${type}`);
    assert.deepEqual(consoleErrors, []);
    await context.close();
  });
}
