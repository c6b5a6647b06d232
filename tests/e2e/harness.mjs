// Shared helpers of the browser tests: start the real workbench on a free port with a
// temporary HOME, and drive Debian's chromium headless through playwright-core.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, after } from 'node:test';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '..', '..');
export const binary = process.env.ORVEX_BINARY || join(repoRoot, 'build', 'orvex');

export function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts the workbench; `prepare(dataRoot)` may lay out files before it starts. `command`
// (an argument vector) starts it some other way than the binary run in its temporary HOME.
export async function startServer({ env = {}, prepare, command } = {}) {
  const home = mkdtempSync(join(tmpdir(), 'orvex-e2e-'));
  const dataRoot = join(home, '.orvex');
  if (prepare) await prepare(dataRoot);
  const port = await freePort();
  let output = '';
  const [program, ...args] = command || [binary];
  const child = spawn(program, args, {
    cwd: home,
    env: { ...process.env, HOME: home, PORT: String(port), BROWSER: 'true', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const deadline = Date.now() + 25000;
  while (!output.includes('Press Ctrl+C to stop')) {
    if (child.exitCode !== null || Date.now() > deadline) {
      throw new Error(`the workbench did not start:\n${output}`);
    }
    await sleep(25);
  }
  return {
    port,
    home,
    dataRoot,
    baseUrl: `http://localhost:${port}`,
    output: () => output,
    async stop() {
      if (child.exitCode === null) {
        try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
      }
      rmSync(home, { recursive: true, force: true });
    },
  };
}

export function chromiumPath() {
  for (const candidate of [process.env.CHROMIUM_PATH, '/usr/bin/chromium', '/usr/bin/chromium-browser']) {
    if (candidate && existsSync(candidate)) return candidate;
  }
  throw new Error('chromium not found: run scripts/install-deps.sh');
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      // *.localhost names the local machine; make sure the resolver agrees.
      '--host-resolver-rules=MAP *.localhost 127.0.0.1',
    ],
  });
}

// Opens `url` in a new page and collects console errors and failed page scripts.
export async function openPage(browser, url) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const consoleErrors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(message.text());
  });
  page.on('pageerror', (error) => consoleErrors.push(String(error)));
  if (url) await page.goto(url, { waitUntil: 'load' });
  return { page, context, consoleErrors };
}

// The WCAG 2.1 A and AA rules of axe-core, run on the page as it stands. Answers the
// violations as lines "rule: what, at selector", one per failing node, so a failure names
// the very element.
let axeSource = null;
export const WCAG_AA = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

export async function axeViolations(page) {
  const hasAxe = await page.evaluate(() => typeof window.axe === 'object');
  axeSource ??= readFileSync(join(here, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
  if (!hasAxe) await page.addScriptTag({ content: axeSource });
  const violations = await page.evaluate(
    (tags) => window.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] })
      .then((result) => result.violations.map((v) => ({
        id: v.id,
        help: v.help,
        nodes: v.nodes.map((n) => ({ target: n.target.join(' '), summary: n.failureSummary })),
      }))),
    WCAG_AA,
  );
  return violations.flatMap((v) => v.nodes.map((n) => `${v.id}: ${v.help}, at ${n.target}\n    ${n.summary.replace(/\n/g, ' ')}`));
}

// How far the page reaches beyond the window sideways (0 when it fits).
export function overflowX(page) {
  return page.evaluate(() => Math.max(document.documentElement.scrollWidth, document.body ? document.body.scrollWidth : 0) - window.innerWidth);
}

// The widest elements that stick out of the window, to name in a failure.
export function elementsPastRightEdge(page) {
  return page.evaluate(() => {
    const width = window.innerWidth;
    const found = [];
    for (const node of document.body.querySelectorAll('*')) {
      const box = node.getBoundingClientRect();
      if (box.right > width + 1 && box.width > 0) {
        const name = node.tagName.toLowerCase() + (node.id ? `#${node.id}` : '') + (node.classList.length ? `.${[...node.classList].join('.')}` : '');
        found.push(`${name} (${Math.round(box.left)}..${Math.round(box.right)})`);
      }
    }
    return found.slice(0, 8);
  });
}

// The cumulative layout shift the page made since it began to load, input-driven shifts
// left out (as Lighthouse counts it).
export function layoutShift(page) {
  return page.evaluate(() => new Promise((resolve) => {
    let total = 0;
    const sources = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        if (entry.hadRecentInput) continue;
        total += entry.value;
        for (const source of entry.sources || []) {
          const node = source.node;
          if (node && node.nodeType === 1) sources.push(`${node.tagName.toLowerCase()}${node.id ? `#${node.id}` : ''}${node.className && typeof node.className === 'string' ? `.${node.className.trim().split(/\s+/).join('.')}` : ''} ${entry.value.toFixed(3)}`);
        }
      }
    }).observe({ type: 'layout-shift', buffered: true });
    setTimeout(() => resolve({ total, sources: sources.slice(0, 6) }), 50);
  }));
}

export function readJson(path) {
  return JSON.parse(readFileSync(path, 'utf8'));
}

// One workbench and one browser for a whole test file: started before its first test,
// stopped after its last. Read `.server` and `.browser` inside the tests.
export function useWorkbench(options) {
  const workbench = { server: null, browser: null };
  before(async () => {
    workbench.server = await startServer(options);
    workbench.browser = await launchBrowser();
  });
  after(async () => {
    await workbench.browser?.close();
    await workbench.server?.stop();
  });
  return workbench;
}
