// A person fills in the main form, presses Create, lands on the new project's page and
// opens its preview: for each of the four starters.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { useWorkbench, openPage, readJson } from './harness.mjs';

const workbench = useWorkbench();

for (const type of ['react', 'html', 'gallery', 'tutorial']) {
  test(`creating a ${type} project through the form opens its page and preview`, async () => {
    const id = `${type}-walk`;
    const { page, context, consoleErrors } = await openPage(workbench.browser, `${workbench.server.baseUrl}/`);
    await page.fill('[name="projectName"]', `Walk ${type}`);
    await page.selectOption('[name="projectType"]', type);
    await page.fill('[name="devProject"]', id);
    await Promise.all([
      page.waitForURL(`**/project/${id}`, { timeout: 30000 }),
      page.click('button[type="submit"]'),
    ]);
    const text = await page.locator('body').innerText();
    assert.match(text, /Project creation completed successfully!/);

    const record = readJson(join(workbench.server.dataRoot, 'data', id, 'orvex_blotter.json'));
    assert.equal(record.project_type, type);
    assert.ok(existsSync(join(workbench.server.dataRoot, 'data', `${id}_trip`, 'index.html')));

    const previewHref = await page.locator('#preview-link').getAttribute('href');
    assert.equal(previewHref, `http://${id}.localhost:${workbench.server.port}/`);
    const preview = await context.newPage();
    const answer = await preview.goto(previewHref);
    assert.equal(answer.status(), 200);
    const previewText = await preview.locator('body').innerText();
    assert.doesNotMatch(previewText, /No build at/);
    assert.doesNotMatch(await preview.content(), /CURRENT_PROJECT/);
    assert.deepEqual(consoleErrors, []);
    await context.close();
  });
}

test('an invalid form shows the server\'s error text', async () => {
  const { page, context } = await openPage(workbench.browser, `${workbench.server.baseUrl}/`);
  await page.fill('[name="projectName"]', 'Twice');
  await page.fill('[name="devProject"]', 'react-walk');
  // The select offers only real types; add one the server refuses.
  await page.evaluate(() => {
    const select = document.querySelector('[name="projectType"]');
    const option = document.createElement('option');
    option.value = 'vue';
    option.textContent = 'vue';
    select.appendChild(option);
    select.value = 'vue';
  });
  await page.click('button[type="submit"]');
  await page.waitForSelector('#create-error:not([hidden])');
  assert.match(await page.locator('#create-error-text').innerText(), /Invalid project type: vue/);
  await context.close();
});

test('what the form says about the name and the identifier is what the project shows', async () => {
  const { page, context, consoleErrors } = await openPage(workbench.browser, `${workbench.server.baseUrl}/`);
  const hint = await page.locator('#create-form .form-section > p.hint').first().innerText();
  // Whatever the form says appears on the project's pages, it says of the identifier.
  const aboutPages = hint.split(/(?<=\.)\s+/).filter((sentence) => /pages/.test(sentence));
  assert.ok(aboutPages.length > 0, hint);
  for (const sentence of aboutPages) assert.match(sentence, /^The identifier\b/, hint);

  await page.fill('[name="projectName"]', 'Harbour Walks');
  await page.selectOption('[name="projectType"]', 'html');
  await page.fill('[name="devProject"]', 'harbour-notes');
  await Promise.all([page.waitForURL('**/project/harbour-notes', { timeout: 30000 }), page.click('button[type="submit"]')]);
  // ORVEX lists the project by its name.
  assert.match(await page.locator('h1').first().innerText(), /Harbour Walks/);

  const preview = await context.newPage();
  await preview.goto(await page.locator('#preview-link').getAttribute('href'));
  assert.equal(await preview.title(), 'harbour-notes');
  assert.equal(await preview.locator('h1').first().innerText(), 'harbour-notes');
  assert.deepEqual(consoleErrors, []);
  await context.close();
});
