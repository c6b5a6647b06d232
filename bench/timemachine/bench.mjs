// Time-machine benchmark: snapshot and compare-last-two of a source tree (2,000 files of
// about 10 KB by default), each against Git doing the same work on the same tree in the
// same run.
//
//   node bench/timemachine/bench.mjs [files]      # e.g. 2000 or 8000
//
// ORVEX_BINARY picks the server build (a release build: build/orvex from `make build`),
// BENCH_RUNS the number of runs (5), BENCH_KEEP=1 keeps the tree and snapshots for profiling.
//
// Targets: a snapshot is no slower than `git add -A && git commit`; compare-last-two of
// the tree with 200 files changed takes at most twice `git diff --stat` between the two
// commits. Figures are medians of several runs, wall-clock, measured from this process
// (HTTP round trip for the server, process start to exit for git).
import { spawn, spawnSync } from 'node:child_process';
import { request } from 'node:http';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, rmSync, readdirSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const binary = process.env.ORVEX_BINARY || join(repo, 'build', 'orvex');
const FILES = Number(process.argv[2] || process.env.BENCH_FILES || 2000);
if (!Number.isInteger(FILES) || FILES < 100 || FILES % 10 !== 0) {
  throw new Error(`the tree size must be a multiple of 10, at least 100 (got ${process.argv[2]})`);
}
const TOTAL_BYTES = FILES * 10 * 1024 + FILES * 245;  // about 10 KB a file, as 2,000 files in 20 MB
const CHANGED = FILES / 10;
const RUNS = Number(process.env.BENCH_RUNS || 5);

const now = () => Number(process.hrtime.bigint()) / 1e6;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// A deterministic pseudo-random source, so every run measures the same tree.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const WORDS = ('const let function return if else for while import export from class div span section ' +
  'header footer main nav article color margin padding border display flex grid the a of to and in is ' +
  'value item list index page title text link image button form input label').split(' ');
const EXTENSIONS = ['.js', '.html', '.css', '.md', '.json', '.txt', '.ts', '.py'];

function makeText(next, bytes) {
  const lines = [];
  let size = 0;
  while (size < bytes) {
    const indent = '  '.repeat(Math.floor(next() * 4));
    const words = Array.from({ length: 3 + Math.floor(next() * 10) }, () => WORDS[Math.floor(next() * WORDS.length)]);
    const line = `${indent}${words.join(' ')}${next() < 0.3 ? ' "quoted";' : ''}`;
    lines.push(line);
    size += line.length + 1;
  }
  return lines;
}

function writeTree(source) {
  const next = random(42);
  const paths = [];
  const per = Math.floor(TOTAL_BYTES / FILES);
  for (let i = 0; i < FILES; i += 1) {
    const dir = join(source, `module${i % 50}`, `part${i % 7}`);
    mkdirSync(dir, { recursive: true });
    const path = join(dir, `file${i}${EXTENSIONS[i % EXTENSIONS.length]}`);
    writeFileSync(path, `${makeText(next, per).join('\n')}\n`);
    paths.push(path);
  }
  return paths;
}

// Changes one line and inserts another in every tenth file.
function changeFiles(paths) {
  const changed = paths.filter((_, i) => i % (FILES / CHANGED) === 0).slice(0, CHANGED);
  for (const path of changed) {
    const lines = readFileSync(path, 'utf8').split('\n');
    lines[5] = 'changed line';
    lines.splice(60, 0, 'inserted line');
    writeFileSync(path, lines.join('\n'));
  }
  return changed.length;
}

function git(args, cwd, env = {}) {
  const started = now();
  const result = spawnSync('git', args, { cwd, env: { ...process.env, ...env }, encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`git ${args.join(' ')} failed: ${result.stderr}`);
  return { ms: now() - started, out: result.stdout };
}

function freePort() {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.on('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => done(port));
    });
  });
}

async function startServer(home) {
  const port = await freePort();
  let output = '';
  const child = spawn(binary, [], {
    cwd: home, detached: true, stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, HOME: home, PORT: String(port), BROWSER: 'true' },
  });
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const deadline = Date.now() + 30000;
  while (!output.includes('Press Ctrl+C to stop')) {
    if (child.exitCode !== null || Date.now() > deadline) throw new Error(`server did not start:\n${output}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  return { base: `http://localhost:${port}`, stop: () => { try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ } } };
}

// One request on a connection of its own: the git runs in between block this process for
// seconds, longer than any keep-alive, and a pooled socket closed meanwhile by the server
// would fail the next request ("other side closed").
function postOnce(url, form) {
  return new Promise((done, fail) => {
    const target = new URL(url);
    const req = request({
      host: '127.0.0.1', port: target.port, path: target.pathname, method: 'POST', agent: false,
      headers: { Host: target.host, 'Content-Type': 'application/x-www-form-urlencoded',
        'Content-Length': Buffer.byteLength(form), Connection: 'close' },
    }, (response) => {
      const parts = [];
      response.on('data', (part) => parts.push(part));
      response.on('end', () => done({ status: response.statusCode, text: Buffer.concat(parts).toString('utf8') }));
      response.on('error', fail);
    });
    req.on('error', fail);
    req.end(form);
  });
}

async function post(url, fields = {}) {
  const started = now();
  const answer = await postOnce(url, new URLSearchParams(fields).toString());
  const ms = now() - started;
  if (answer.status !== 200) throw new Error(`${url}: ${answer.status} ${answer.text.slice(0, 300)}`);
  return { ms, body: JSON.parse(answer.text) };
}

function row(name, ours, theirs, limit) {
  const ratio = ours / theirs;
  const verdict = ratio <= limit ? 'ok' : 'SLOWER THAN TARGET';
  console.log(`${name.padEnd(34)} ${ours.toFixed(1).padStart(9)} ms  ${theirs.toFixed(1).padStart(9)} ms  ` +
    `${ratio.toFixed(2).padStart(6)}x  (target <= ${limit}x)  ${verdict}`);
  return ratio <= limit;
}

const home = mkdtempSync(join(tmpdir(), 'orvex-bench-tm-'));
let server;
try {
  const project = join(home, '.orvex', 'data', 'bench');
  const source = join(project, 'source');
  const tracking = join(project, 'change_tracking');
  const paths = writeTree(source);
  server = await startServer(home);
  const api = `${server.base}/api/project/bench/time-machine`;
  const gitEnv = { GIT_AUTHOR_NAME: 'bench', GIT_AUTHOR_EMAIL: 'bench@example.invalid',
    GIT_COMMITTER_NAME: 'bench', GIT_COMMITTER_EMAIL: 'bench@example.invalid' };

  // Snapshot against a first commit of the same tree (each git run in a fresh repository).
  const snapshotMs = [];
  const commitMs = [];
  let tracked = 0;
  for (let run = 0; run < RUNS; run += 1) {
    const gitDir = join(home, `git-${run}`);
    git(['init', '-q', '--bare', gitDir], home);
    const where = ['--git-dir', gitDir, '--work-tree', source];
    const add = git([...where, 'add', '-A'], source, gitEnv);
    const commit = git([...where, 'commit', '-q', '-m', 'bench'], source, gitEnv);
    commitMs.push(add.ms + commit.ms);
    const snap = await post(`${api}/snapshot`, { label: `run${run}` });
    snapshotMs.push(snap.ms);
    tracked = snap.body.files_tracked;
    if (run > 0) rmSync(join(home, `git-${run}`), { recursive: true, force: true });
  }
  for (const name of readdirSync(tracking)) rmSync(join(tracking, name));

  // Two snapshots and two commits, 200 files changed in between.
  const gitDir = join(home, 'git-0');
  const where = ['--git-dir', gitDir, '--work-tree', source];
  await post(`${api}/snapshot`, { label: 'before' });
  const changed = changeFiles(paths);
  git([...where, 'add', '-A'], source, gitEnv);
  git([...where, 'commit', '-q', '-m', 'changed'], source, gitEnv);
  await post(`${api}/snapshot`, { label: 'after' });

  const compareMs = [];
  const statMs = [];
  let compared;
  let stat;
  for (let run = 0; run < RUNS; run += 1) {
    stat = git([...where, 'diff', '--stat', 'HEAD~1', 'HEAD'], source, gitEnv);
    statMs.push(stat.ms);
    compared = await post(`${api}/compare-last-two`);
    compareMs.push(compared.ms);
  }

  const mb = (TOTAL_BYTES / 1024 / 1024).toFixed(0);
  console.log(`tree: ${FILES} files, ${mb} MB (${tracked} tracked); ${changed} files changed; median of ${RUNS} runs`);
  console.log(`git: ${stat.out.trim().split('\n').pop().trim()}`);
  console.log(`compare: ${compared.body.modified.length} modified, ` +
    `${compared.body.modified_details.reduce((n, d) => n + d.changes, 0)} changed lines`);
  console.log(`${'operation'.padEnd(34)} ${'orvex'.padStart(12)}  ${'git'.padStart(12)}   ratio`);
  const ok = [
    row('snapshot vs add -A && commit', median(snapshotMs), median(commitMs), 1),
    row('compare-last-two vs diff --stat', median(compareMs), median(statMs), 2),
  ].every(Boolean);
  process.exitCode = ok ? 0 : 1;
} finally {
  server?.stop();
  if (process.env.BENCH_KEEP) console.log(`kept: ${home}`);
  else rmSync(home, { recursive: true, force: true });
}
