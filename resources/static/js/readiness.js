// Readiness badges: the server decides whether a project is ready (a start
// page, or package.json with its packages installed, in the folder it checks);
// this module says why a project is not, and what to run about it.

import { el } from './ui.js';

// The folder the readiness check looks in: a gallery's source folder, every
// other project's own folder.
export function checkedFolder({ type, projectDir, sourceDir }) {
  return type === 'gallery' && sourceDir ? sourceDir : projectDir;
}

// { label, kind, line, command, title } for a project's facts as the
// registry gives them (is_ready, needs_install, project_type, folders).
export function describeReadiness(facts) {
  const folder = checkedFolder(facts) || 'the project folder';
  if (facts.ready) {
    return {
      label: 'Ready', kind: 'ok', line: '', command: '',
      title: `Ready: ${folder} holds a start page or installed packages, so it can be exported and published.`,
    };
  }
  if (facts.needsInstall) {
    return {
      label: 'Needs install', kind: 'warn', line: 'Install its packages:', command: `cd ${folder} && npm install`,
      title: `${folder} has package.json but no node_modules yet. Run npm install there.`,
    };
  }
  return {
    label: 'Not ready', kind: 'muted', line: `No index.html or package.json at the top of ${folder}.`, command: '',
    title: `Readiness looks for index.html, or package.json with node_modules, in ${folder} and found neither. ` +
      'Export and publishing wait until the project is ready.',
  };
}

export function factsOf(node) {
  const d = node.dataset;
  return {
    type: d.type || '', ready: d.ready === 'true', needsInstall: d.needsInstall === 'true',
    projectDir: d.projectDir || '', sourceDir: d.sourceDir || '',
  };
}

// Fills a [data-readiness] holder: its badge, the reason line and the command.
export function renderReadiness(holder, facts = factsOf(holder)) {
  const info = describeReadiness(facts);
  const badge = el('span', { class: `badge badge-${info.kind} badge-dot readiness-badge`, title: info.title, text: info.label });
  const parts = [badge];
  if (info.line || info.command) {
    parts.push(el('span', { class: 'readiness-reason', title: info.title },
      info.line, info.command ? el('code', { class: 'readiness-command', text: info.command }) : null));
  }
  holder.replaceChildren(...parts);
  return info;
}

export function renderAllReadiness(root = document) {
  for (const holder of root.querySelectorAll('[data-readiness]')) renderReadiness(holder);
}
