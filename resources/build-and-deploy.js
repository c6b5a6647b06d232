#!/usr/bin/env node
// Builds a project and refreshes its preview copy.
//
//   node build-and-deploy.js <project>/source
//
// When the source folder has a "build" script in package.json and its
// packages are installed, `npm run build` runs there first. Then source/dist
// is merged into the trip folder, the sibling of the project folder named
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

function readBuildScript(source) {
  const file = path.join(source, 'package.json');
  if (!fs.existsSync(file)) return null;
  let pkg;
  try {
    pkg = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (error) {
    throw new BuildError(`package.json is not valid JSON: ${error.message}`);
  }
  const script = pkg && pkg.scripts && pkg.scripts.build;
  return typeof script === 'string' && script.trim() ? script : null;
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
  const script = readBuildScript(source);
  if (script && fs.existsSync(path.join(source, 'node_modules'))) {
    runBuild(source);
  } else if (script) {
    console.log('Packages not installed (no node_modules); using the existing build');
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

module.exports = { main, tripDirFor, mergeCopy };
