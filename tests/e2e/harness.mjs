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
