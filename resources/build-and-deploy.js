#!/usr/bin/env node
// Builds a project and refreshes its preview copy.
//
//   node build-and-deploy.js <project>/source
//
// When the source folder has a "build" script in package.json, `npm run build`
// runs there first. Its packages are looked up the way Node finds them: in
// node_modules of the source folder or of any folder above it, so the install
// of a workspace (node_modules in the project folder) counts. A build whose
// packages are missing fails and says where to run npm install; it never
// passes the old build off as new. Then source/dist is merged into the trip
// folder, the sibling of the project folder named
// "<project>_trip" (created when missing). Files of the same name are
// replaced, everything else in the trip folder stays: it also holds files that
// the workbench writes there (gallery data, tracking files).
//
// Exit code 0 on success; 1 with a message on standard error otherwise.

'use strict';

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');

class BuildError extends Error {}

function sourceDirFrom(argv) {
  if (argv.length !== 1 || !argv[0]) {
    throw new BuildError('Usage: node build-and-deploy.js <project source folder>');
  }
  const source = path.resolve(argv[0]);
  let stat;
  try {
    stat = fs.statSync(source);
  } catch {
    throw new BuildError(`Source folder not found: ${source}`);
  }
  if (!stat.isDirectory()) throw new BuildError(`Not a folder: ${source}`);
  return source;
}

function tripDirFor(source) {
  const projectDir = path.dirname(source);
  const name = path.basename(projectDir);
  if (!name || projectDir === path.dirname(projectDir)) {
    throw new BuildError(`Cannot tell the project folder of ${source}`);
  }
  return path.join(path.dirname(projectDir), `${name}_trip`);
}

function readPackage(dir) {
  const file = path.join(dir, 'package.json');
  if (!fs.existsSync(file)) return null;
  try {
    const pkg = JSON.parse(fs.readFileSync(file, 'utf8'));
    return pkg && typeof pkg === 'object' ? pkg : {};
  } catch (error) {
    throw new BuildError(`package.json is not valid JSON: ${error.message}`);
  }
}

function buildScriptOf(pkg) {
  const script = pkg && pkg.scripts && pkg.scripts.build;
  return typeof script === 'string' && script.trim() ? script : null;
}

// Folders above `dir`, nearest first, up to the file-system root.
function foldersAbove(dir) {
  const folders = [];
  for (let at = path.dirname(dir); at !== dir; dir = at, at = path.dirname(at)) folders.push(at);
  return folders;
}

// Node's own search order for a bare package name: node_modules/<name> in the
// folder and each folder above it (a folder that is itself node_modules is
// not searched inside again).
function isInstalled(source, name) {
  for (const dir of [source, ...foldersAbove(source)]) {
    if (path.basename(dir) === 'node_modules') continue;
    if (fs.existsSync(path.join(dir, 'node_modules', name, 'package.json'))) return true;
  }
  return false;
}

function missingPackages(source, pkg) {
  const names = Object.keys({ ...(pkg.dependencies || {}), ...(pkg.devDependencies || {}) });
  return names.filter((name) => !isInstalled(source, name));
}

function workspaceEntries(pkg) {
  const list = pkg && (Array.isArray(pkg.workspaces) ? pkg.workspaces : pkg.workspaces && pkg.workspaces.packages);
  return Array.isArray(list) ? list.filter((entry) => typeof entry === 'string') : [];
}

// A workspace entry names the folder itself or, ending in "/*", every folder in it.
function listsFolder(root, entry, folder) {
  if (entry.endsWith('/*')) return path.resolve(root, entry.slice(0, -2)) === path.dirname(folder);
  return path.resolve(root, entry) === folder;
}

// Where `npm install` belongs: the nearest folder above whose package.json
// lists the source folder as a workspace, else the source folder itself.
function installFolder(source) {
  for (const dir of foldersAbove(source)) {
    let pkg = null;
    try { pkg = readPackage(dir); } catch { continue; }
    if (workspaceEntries(pkg).some((entry) => listsFolder(dir, entry, source))) return dir;
  }
  return source;
}

function checkInstalled(source, pkg) {
  const missing = missingPackages(source, pkg);
  if (missing.length === 0) return;
  throw new BuildError(
    `Not built: packages not installed (${missing.join(', ')}). ` +
      `Install them with: cd ${installFolder(source)} && npm install`,
  );
}

// The command line is fixed; the folder only goes in as the working
// directory, so no part of a path ever reaches a shell. Windows needs the
// shell to start npm.cmd.
function runBuild(source) {
  const windows = process.platform === 'win32';
  console.log(`Running npm run build in ${source}`);
  const result = spawnSync(windows ? 'npm.cmd' : 'npm', ['run', 'build'], {
    cwd: source,
    stdio: 'inherit',
    shell: windows,
  });
  if (result.error) throw new BuildError(`Could not start npm: ${result.error.message}`);
  if (result.status !== 0) {
    const how = result.signal ? `signal ${result.signal}` : `exit code ${result.status}`;
    throw new BuildError(`npm run build failed (${how})`);
  }
}

// Merge copy: folders merge, files are replaced. Symbolic links are skipped
// so that a link inside dist cannot pull outside files into the preview.
function mergeCopy(from, to, counter) {
  fs.mkdirSync(to, { recursive: true });
  for (const entry of fs.readdirSync(from, { withFileTypes: true })) {
    const src = path.join(from, entry.name);
    const dst = path.join(to, entry.name);
    if (entry.isDirectory()) {
      mergeCopy(src, dst, counter);
    } else if (entry.isFile()) {
      fs.copyFileSync(src, dst);
      counter.files += 1;
    } else if (entry.isSymbolicLink()) {
      console.log(`Skipped symbolic link ${src}`);
    }
  }
}

function main(argv) {
  const source = sourceDirFrom(argv);
  const trip = tripDirFor(source);
  const pkg = readPackage(source);
  if (buildScriptOf(pkg)) {
    checkInstalled(source, pkg);
    runBuild(source);
  }
  const dist = path.join(source, 'dist');
  if (!fs.existsSync(dist) || !fs.statSync(dist).isDirectory()) {
    throw new BuildError(`No build output: ${dist} does not exist`);
  }
  const counter = { files: 0 };
  mergeCopy(dist, trip, counter);
  console.log(`Copied ${counter.files} files from ${dist} to ${trip}`);
}

if (require.main === module) {
  try {
    main(process.argv.slice(2));
  } catch (error) {
    console.error(error instanceof BuildError ? error.message : `Build and deploy failed: ${error.message}`);
    process.exit(1);
  }
}

module.exports = { main, tripDirFor, mergeCopy, missingPackages, installFolder };
