// Time-machine benchmark: snapshot and compare-last-two of a source tree (2,000 files of
// about 10 KB by default), each against Git doing the same work on the same tree in the
// same run.
//
//   node bench/timemachine/bench.mjs [files]      # e.g. 2000, 8000 or 16000
//
// ORVEX_BINARY picks the server build (a release build: build/orvex from `make build`),
// BENCH_RUNS the number of rounds (5, at least 3), BENCH_KEEP=1 keeps the tree and
// snapshots for profiling.
//
// Targets: a snapshot is no slower than `git add -A && git commit`; compare-last-two of
// the tree with a tenth of the files changed takes at most half of `git diff --stat`
// between the two commits. Every round runs both sides, alternating which goes first, and
// is only counted after checking that both did the same work (every file snapshotted and
// committed; the changed files found by both). Figures are medians, wall-clock, measured
// from this process (HTTP round trip for the server, process start to exit for git).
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
if (!Number.isInteger(RUNS) || RUNS < 3) throw new Error(`BENCH_RUNS must be at least 3 (got ${process.env.BENCH_RUNS})`);
const FEW = 10;  // files changed for the comparison whose cost should follow the changes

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

// Changes one line and inserts another in `count` files spread over the tree, starting at
// the `offset`-th; gives the changed files.
function changeFiles(paths, count, offset = 0, mark = 'changed') {
  const step = Math.floor(paths.length / count);
  const changed = Array.from({ length: count }, (_, i) => paths[offset + i * step]);
  for (const path of changed) {
    const lines = readFileSync(path, 'utf8').split('\n');
    lines[5] = `${mark} line`;
    lines.splice(60, 0, `inserted ${mark} line`);
    writeFileSync(path, lines.join('\n'));
  }
  return changed;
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
  const verdict = limit === undefined ? '' : ratio <= limit ? 'ok' : 'SLOWER THAN TARGET';
  const target = limit === undefined ? '(no target)' : `(target <= ${limit}x)`;
  console.log(`${name.padEnd(40)} ${ours.toFixed(1).padStart(9)} ms  ${theirs.toFixed(1).padStart(9)} ms  ` +
    `${ratio.toFixed(2).padStart(6)}x  ${target}  ${verdict}`);
  return limit === undefined || ratio <= limit;
}

function check(condition, what) {
  if (!condition) throw new Error(`not the same work: ${what}`);
}

// Runs both sides `RUNS` times, git first in even rounds and orvex first in odd ones,
// checking each result before its time counts.
async function rounds(ours, theirs) {
  const times = { ours: [], theirs: [] };
  for (let round = 0; round < RUNS; round += 1) {
    const sides = [['theirs', theirs], ['ours', ours]];
    if (round % 2 === 1) sides.reverse();
    for (const [side, run] of sides) times[side].push(await run(round));
  }
  return { ours: median(times.ours), theirs: median(times.theirs) };
}

// `git diff --stat`'s last line: files changed, insertions, deletions.
function statSummary(out) {
  const last = out.trim().split('\n').pop();
  const number = (word) => Number((last.match(new RegExp(`(\\d+) ${word}`)) || [0, 0])[1]);
  return { files: number('files? changed'), insertions: number('insertions?'), deletions: number('deletions?'), last };
}

const home = mkdtempSync(join(tmpdir(), 'orvex-bench-tm-'));
let server;
try {
  const project = join(home, '.orvex', 'data', 'bench');
  const source = join(project, 'source');
  const tracking = join(project, 'change_tracking');
  const paths = writeTree(source);
  const relative = (path) => path.slice(project.length + 1);
  server = await startServer(home);
  const api = `${server.base}/api/project/bench/time-machine`;
  const gitEnv = { GIT_AUTHOR_NAME: 'bench', GIT_AUTHOR_EMAIL: 'bench@example.invalid',
    GIT_COMMITTER_NAME: 'bench', GIT_COMMITTER_EMAIL: 'bench@example.invalid' };
  const results = [];

  // Snapshot against a first commit of the same tree, each git run in a fresh repository.
  const snapshot = await rounds(async (round) => {
    const snap = await post(`${api}/snapshot`, { label: `run${round}` });
    check(snap.body.files_tracked === FILES, `snapshot tracked ${snap.body.files_tracked} of ${FILES} files`);
    return snap.ms;
  }, async (round) => {
    const gitDir = join(home, `git-${round}`);
    git(['init', '-q', '--bare', gitDir], home);
    const where = ['--git-dir', gitDir, '--work-tree', source];
    const add = git([...where, 'add', '-A'], source, gitEnv);
    const commit = git([...where, 'commit', '-q', '-m', 'bench'], source, gitEnv);
    const committed = git([...where, 'ls-tree', '-r', '--name-only', 'HEAD'], source).out.trim().split('\n').length;
    check(committed === FILES, `git committed ${committed} of ${FILES} files`);
    if (round > 0) rmSync(gitDir, { recursive: true, force: true });
    return add.ms + commit.ms;
  });
  results.push(['snapshot vs add -A && commit', snapshot, 1]);
  for (const name of readdirSync(tracking)) rmSync(join(tracking, name));

  // Two snapshots and two commits with `changed` files changed in between; both sides must
  // find exactly those files (git: one insertion and one replaced line in each).
  const gitDir = join(home, 'git-0');
  const where = ['--git-dir', gitDir, '--work-tree', source];
  async function compareRounds(changed) {
    const expected = changed.map(relative).sort();
    const keys = new Set(expected.map((path) => path.slice('source/'.length)));
    let lines = 0;
    const times = await rounds(async () => {
      const compared = await post(`${api}/compare-last-two`);
      const { modified, added, removed, modified_details: details } = compared.body;
      check(JSON.stringify(modified) === JSON.stringify(expected) && !added.length && !removed.length,
        `compare found ${modified.length} modified, ${added.length} added, ${removed.length} removed of ${expected.length} changed`);
      lines = details.reduce((n, d) => n + d.changes, 0);
      check(lines === 3 * changed.length, `compare counted ${lines} changed lines`);
      return compared.ms;
    }, async () => {
      const stat = git([...where, 'diff', '--stat=300', 'HEAD~1', 'HEAD'], source, gitEnv);
      const summary = statSummary(stat.out);
      const named = stat.out.trim().split('\n').slice(0, -1).map((line) => line.split('|')[0].trim());
      check(summary.files === changed.length && summary.insertions === 2 * changed.length &&
        summary.deletions === changed.length && named.every((name) => keys.has(name)), `git: ${summary.last}`);
      return stat.ms;
    });
    return { ...times, lines };
  }

  await post(`${api}/snapshot`, { label: 'before' });
  const changed = changeFiles(paths, CHANGED);
  git([...where, 'add', '-A'], source, gitEnv);
  git([...where, 'commit', '-q', '-m', 'changed'], source, gitEnv);
  await post(`${api}/snapshot`, { label: 'after' });
  const many = await compareRounds(changed);
  results.push([`compare, ${CHANGED} changed vs diff --stat`, many, 0.5]);

  // The same tree with only a few files changed: the comparison's cost follows the changes.
  const few = changeFiles(paths, FEW, 1, 'again');
  git([...where, 'add', '-A'], source, gitEnv);
  git([...where, 'commit', '-q', '-m', 'few'], source, gitEnv);
  await post(`${api}/snapshot`, { label: 'later' });
  const fewTimes = await compareRounds(few);
  results.push([`compare, ${FEW} changed vs diff --stat`, fewTimes, undefined]);

  const mb = (TOTAL_BYTES / 1024 / 1024).toFixed(0);
  console.log(`tree: ${FILES} files, ${mb} MB, all tracked and committed; ${CHANGED} then ${FEW} files changed ` +
    `(${many.lines} and ${fewTimes.lines} changed lines found by both sides); median of ${RUNS} rounds, ` +
    'alternating which side goes first');
  console.log(`${'operation'.padEnd(40)} ${'orvex'.padStart(12)}  ${'git'.padStart(12)}   ratio`);
  const ok = results.map(([name, times, limit]) => row(name, times.ours, times.theirs, limit)).every(Boolean);
  process.exitCode = ok ? 0 : 1;
} finally {
  server?.stop();
  if (process.env.BENCH_KEEP) console.log(`kept: ${home}`);
  else rmSync(home, { recursive: true, force: true });
}
