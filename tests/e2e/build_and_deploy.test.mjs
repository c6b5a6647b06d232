// Runs resources/build-and-deploy.js the way the workbench does: node, the
// script, and a project's source folder as the one argument.
import { test, describe, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const SCRIPT = path.resolve(here, '../../resources/build-and-deploy.js');
const roots = [];

after(() => {
  for (const root of roots) fs.rmSync(root, { recursive: true, force: true });
});

// A data folder whose name holds a blank, as user folders often do.
function dataDir() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'orvex build '));
  roots.push(root);
  return root;
}

function write(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}

// DATA/<name>/source with the given files (paths relative to source/).
function makeProject(data, name, files) {
  const source = path.join(data, name, 'source');
  fs.mkdirSync(source, { recursive: true });
  for (const [rel, text] of Object.entries(files)) write(path.join(source, rel), text);
  return source;
}

function run(...args) {
  const result = spawnSync(process.execPath, [SCRIPT, ...args], { encoding: 'utf8' });
  return { code: result.status, out: result.stdout, err: result.stderr };
}

const read = (file) => fs.readFileSync(file, 'utf8');

describe('copy into the trip folder', () => {
  test('creates <project>_trip beside the project with the whole dist tree', () => {
    const data = dataDir();
    const source = makeProject(data, 'my-site', {
      'dist/index.html': '<h1>my-site</h1>',
      'dist/assets/app.js': 'console.log(1);',
      'dist/timeline/index.html': '<p>timeline</p>',
      'src/App.jsx': 'export default 1;',
    });

    const result = run(source);

    assert.equal(result.code, 0, result.err);
    const trip = path.join(data, 'my-site_trip');
    assert.equal(read(path.join(trip, 'index.html')), '<h1>my-site</h1>');
    assert.equal(read(path.join(trip, 'assets/app.js')), 'console.log(1);');
    assert.equal(read(path.join(trip, 'timeline/index.html')), '<p>timeline</p>');
    assert.equal(fs.existsSync(path.join(trip, 'src')), false, 'only dist is copied');
    assert.match(result.out, /Copied 3 files/);
  });

  test('merges into an existing trip folder: replaces same names, keeps the rest', () => {
    const data = dataDir();
    const source = makeProject(data, 'gallery-one', {
      'dist/index.html': 'new index',
      'dist/grid/index.html': 'new grid',
    });
    const trip = path.join(data, 'gallery-one_trip');
    write(path.join(trip, 'index.html'), 'old index');
    write(path.join(trip, 'gallery-data.json'), '{"photos": []}');
    write(path.join(trip, 'grid/old.css'), 'kept');

    const result = run(source);

    assert.equal(result.code, 0, result.err);
    assert.equal(read(path.join(trip, 'index.html')), 'new index');
    assert.equal(read(path.join(trip, 'grid/index.html')), 'new grid');
    assert.equal(read(path.join(trip, 'gallery-data.json')), '{"photos": []}');
    assert.equal(read(path.join(trip, 'grid/old.css')), 'kept');
  });

  test('a relative source path with a trailing separator names the same project', () => {
    const data = dataDir();
    makeProject(data, 'rel', { 'dist/index.html': 'x' });
    const result = spawnSync(process.execPath, [SCRIPT, `rel${path.sep}source${path.sep}`], {
      cwd: data,
      encoding: 'utf8',
    });
    assert.equal(result.status, 0, result.stderr);
    assert.equal(read(path.join(data, 'rel_trip', 'index.html')), 'x');
  });

  test('symbolic links inside dist are not followed into the preview', { skip: process.platform === 'win32' }, () => {
    const data = dataDir();
    const source = makeProject(data, 'linky', { 'dist/index.html': 'ok' });
    write(path.join(data, 'secret.txt'), 'private');
    fs.symlinkSync(path.join(data, 'secret.txt'), path.join(source, 'dist', 'secret.txt'));

    const result = run(source);

    assert.equal(result.code, 0, result.err);
    assert.equal(fs.existsSync(path.join(data, 'linky_trip', 'secret.txt')), false);
    assert.equal(read(path.join(data, 'linky_trip', 'index.html')), 'ok');
  });
});

describe('refusals', () => {
  const cases = [
    {
      name: 'missing source folder',
      setup: (data) => [path.join(data, 'ghost', 'source')],
      message: /Source folder not found/,
    },
    { name: 'no argument', setup: () => [], message: /Usage/ },
    {
      name: 'source is a file',
      setup: (data) => {
        write(path.join(data, 'p', 'source'), 'not a folder');
        return [path.join(data, 'p', 'source')];
      },
      message: /Not a folder/,
    },
    {
      name: 'source without dist',
      setup: (data) => [makeProject(data, 'nodist', { 'index.html': 'x' })],
      message: /No build output/,
    },
    {
      name: 'trip path taken by a file',
      setup: (data) => {
        write(path.join(data, 'clash_trip'), 'a file');
        return [makeProject(data, 'clash', { 'dist/index.html': 'x' })];
      },
      message: /failed/,
    },
    {
      name: 'unreadable package.json',
      setup: (data) => [makeProject(data, 'badpkg', { 'package.json': '{ nope', 'dist/index.html': 'x' })],
      message: /package.json is not valid JSON/,
    },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const data = dataDir();
      const result = run(...c.setup(data));
      assert.notEqual(result.code, 0);
      assert.match(result.err, c.message);
    });
  }

  test('a refused run leaves no trip folder behind', () => {
    const data = dataDir();
    const source = makeProject(data, 'empty', { 'README.md': 'no dist' });
    assert.notEqual(run(source).code, 0);
    assert.equal(fs.existsSync(path.join(data, 'empty_trip')), false);
  });
});

describe('npm build', () => {
  // A build script that writes a marker into dist, so the test sees whether
  // it ran. It needs no packages, so node_modules can stay empty.
  const pkg = (script) => JSON.stringify({ name: 'p', private: true, scripts: { build: script } });
  const builder = 'require("fs").mkdirSync("dist",{recursive:true});require("fs").writeFileSync("dist/built.txt","fresh");';

  // Where the packages are found decides whether the build runs; a build that
  // cannot run fails and names the folder to install in, never deploys the old
  // dist. Files are relative to the project folder (the parent of source/).
  const withDependency = JSON.stringify({
    name: 'p', private: true, scripts: { build: 'node build.js' }, dependencies: { 'left-pad': '^1.0.0' },
  });
  const workspaceRoot = JSON.stringify({ name: 'root', private: true, workspaces: ['source'] });
  const installed = { 'node_modules/left-pad/package.json': '{"name":"left-pad"}' };
  const layouts = [
    {
      name: 'packages installed by the workspace in the project folder',
      files: { 'package.json': workspaceRoot, ...installed },
      built: true,
    },
    {
      name: 'packages installed in the source folder itself',
      files: Object.fromEntries(Object.entries(installed).map(([rel, text]) => [`source/${rel}`, text])),
      built: true,
    },
    {
      name: 'a workspace whose packages are not installed',
      files: { 'package.json': workspaceRoot, 'node_modules/.package-lock.json': '{}' },
      missing: (project) => `cd ${project} && npm install`,
    },
    {
      name: 'no workspace and no packages',
      files: {},
      missing: (project) => `cd ${path.join(project, 'source')} && npm install`,
    },
  ];
  for (const layout of layouts) {
    test(layout.name, () => {
      const data = dataDir();
      const source = makeProject(data, 'site', {
        'package.json': withDependency,
        'build.js': builder,
        'dist/index.html': 'committed build',
      });
      const project = path.dirname(source);
      for (const [rel, text] of Object.entries(layout.files)) write(path.join(project, rel), text);

      const result = run(source);

      const trip = path.join(data, 'site_trip');
      if (layout.built) {
        assert.equal(result.code, 0, result.err);
        assert.equal(read(path.join(trip, 'built.txt')), 'fresh');
      } else {
        assert.equal(result.code, 1);
        assert.match(result.err, /^Not built: packages not installed \(left-pad\)/);
        assert.ok(result.err.includes(layout.missing(project)), result.err);
        assert.equal(fs.existsSync(path.join(source, 'dist', 'built.txt')), false);
        assert.equal(fs.existsSync(trip), false, 'the old build is not deployed');
      }
    });
  }

  test('a build script that needs no packages runs without node_modules', () => {
    const data = dataDir();
    const source = makeProject(data, 'bare', { 'package.json': pkg('node build.js'), 'build.js': builder });

    const result = run(source);

    assert.equal(result.code, 0, result.err);
    assert.equal(read(path.join(data, 'bare_trip', 'built.txt')), 'fresh');
  });

  test('a failing build fails the run and copies nothing', () => {
    const data = dataDir();
    const source = makeProject(data, 'broken', {
      'package.json': pkg('node -e "process.exit(3)"'),
      'node_modules/.keep': '',
      'dist/index.html': 'stale',
    });

    const result = run(source);

    assert.notEqual(result.code, 0);
    assert.match(result.err, /npm run build failed \(exit code 3\)/);
    assert.equal(fs.existsSync(path.join(data, 'broken_trip')), false);
  });
});
