// "Download project ZIP" also makes a numbered backup. The dashboard says so before the click,
// naming the backup it will be, and afterwards names the backup the download was kept as.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { openPage, useWorkbench } from './harness.mjs';

const workbench = useWorkbench({
  prepare: async (dataRoot) => {
    const data = join(dataRoot, 'data');
    mkdirSync(join(data, 'cafe'), { recursive: true });
    mkdirSync(join(data, 'cafe_trip'), { recursive: true });
    writeFileSync(join(data, 'cafe', 'orvex_blotter.json'),
      JSON.stringify({ dev_project: 'cafe', project_name: 'Cafe', project_type: 'html', blotter_version: '3.0' }));
    writeFileSync(join(data, 'cafe_trip', 'index.html'), '<h1>Cafe</h1>');
  },
});

test('the download button says it keeps a backup, and which one', async () => {
  const { server, browser } = workbench;
  const { page, context, consoleErrors } = await openPage(browser, `${server.baseUrl}/dashboard/project/cafe`);
  const panel = page.locator('#backups-panel');
  const note = panel.locator('[data-bk="download-note"]');
  await note.getByText(/keeps it as backup \d{4}-\d\d-\d\d_v3\.0, the next numbered backup/).waitFor();
  const promised = (await note.textContent()).match(/backup (\S+),/)[1];
  assert.equal(await panel.getByRole('button', { name: 'Download project ZIP' }).getAttribute('aria-describedby'), 'bk-download-note');
  if (process.env.ORVEX_SCREENSHOTS) await panel.screenshot({ path: join(process.env.ORVEX_SCREENSHOTS, 'download-note.png') });

  const download = page.waitForEvent('download');
  await panel.getByRole('button', { name: 'Download project ZIP' }).click();
  assert.equal((await download).suggestedFilename(), `cafe-${promised}.zip`);
  await panel.locator('[data-bk="status"]').getByText(`It is also kept as backup ${promised} in the list below.`).waitFor();
  await panel.locator('.bk-list li strong', { hasText: promised }).waitFor();
  // The next download would be another backup: the note moves on to its name.
  await note.getByText(/keeps it as backup \S+_v3\.1,/).waitFor();
  // Other panels of the dashboard may miss data of this bare project; no script fails.
  assert.deepEqual(consoleErrors.filter((e) => !e.startsWith('Failed to load resource')), []);
  await context.close();
});
