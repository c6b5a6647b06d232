// Self-service helper: every check of the readiness validator in plain words, with
// commands to copy. Categories that fail on this machine open first.
import { api, el, setStatus } from './panel-kit.js';

const GUIDE = [
  { name: 'System Requirements', checks: [
    ['The workbench runs', 'Always passes while ORVEX itself is running.', ''],
    ['Your operating system', 'Linux and macOS are fully supported; Windows works with fewer checks.', ''],
    ['git, ssh and ssh-keygen are installed', 'ORVEX keeps every project in Git and makes SSH keys for publishing.',
      'sudo apt-get install git openssh-client     # Debian, Ubuntu\nbrew install git                            # macOS'],
  ] },
  { name: 'System Performance', checks: [
    ['Memory used by ORVEX', 'Under 500 MB is excellent; over 1000 MB usually means a restart helps.', ''],
    ['No stray ORVEX processes', 'More than one ORVEX process means an old one is still running in the background.',
      'ps aux | grep -i orvex\nkill <pid of the old process>'],
    ['Free disk space', 'More than 10 GB free is comfortable; under 5 GB builds and backups may fail.', 'df -h ~'],
  ] },
  { name: 'Architecture', checks: [
    ['Folders data, templates and static', 'ORVEX needs its own resource folders beside the program.',
      'ls "$(dirname "$(command -v orvex)")"'],
    ['The program and build-and-deploy.js', 'The build script turns a project into the site you preview and publish.', ''],
    ['Page templates index.html, project_success.html, dashboard.html', 'Without them the workbench pages cannot show.',
      'reinstall ORVEX to bring the templates back'],
  ] },
  { name: 'Templates', checks: [
    ['Every page template can be read', 'A template that cannot be read breaks its page; check its permissions.',
      'chmod a+r templates/*.html'],
  ] },
  { name: 'Project Structure', checks: [
    ['The React starter template is complete', 'New React projects copy package.json, vite.config.js and src/App.jsx from it.', ''],
    ['The data folder exists', 'Your projects live in ~/.orvex/data; ORVEX makes it at start-up.', 'mkdir -p ~/.orvex/data'],
  ] },
  { name: 'SSH Configuration', checks: [
    ['You have an SSH folder and keys', 'Publishing by SFTP and GitLab use SSH keys.',
      'ssh-keygen -t ed25519 -C "you@example.com"'],
    ['The SSH agent holds your keys', 'The agent lets Git use your key without asking for the pass phrase each time.',
      'eval "$(ssh-agent -s)"\nssh-add ~/.ssh/id_ed25519'],
  ] },
  { name: 'Node.js Environment', checks: [
    ['node and npm are installed', 'React projects are built with Node.js; one of the two is enough to pass.',
      'sudo apt-get install nodejs npm            # Debian, Ubuntu\nbrew install node                           # macOS\nnode --version && npm --version'],
  ] },
];

const root = document.getElementById('orvex-health-helper-admin-panel');

function checkItem([title, words, command]) {
  return el('li', {},
    el('span', {}, el('strong', { text: title }), el('br'), el('span', { class: 'oap-muted', text: words })),
    command ? el('button', { type: 'button', class: 'oap-btn oap-ghost', 'data-copy': command, text: 'Copy fix' }) : '',
    command ? el('pre', { style: 'grid-column: 1 / -1' }, el('code', { text: command })) : '');
}

function categoryBlock(category, result) {
  const state = result ? (result.passed ? `Passed (${result.message})` : `Needs attention (${result.message})`) : 'Not checked';
  return el('details', { open: result && !result.passed },
    el('summary', {}, `${category.name} `, el('span', { class: result?.passed ? 'oap-pass' : 'oap-fail', text: `· ${state}` })),
    el('ul', { class: 'oap-list' }, category.checks.map(checkItem)));
}

async function copy(button) {
  try {
    await navigator.clipboard.writeText(button.dataset.copy);
    button.textContent = 'Copied';
  } catch {
    button.textContent = 'Select the text below to copy';
  }
  setTimeout(() => { button.textContent = 'Copy fix'; }, 2000);
}

async function run() {
  const status = root.querySelector('.oap-status');
  const guide = root.querySelector('[data-guide]');
  let results = [];
  setStatus(status, 'Checking which parts of your set-up need attention…', 'busy');
  try {
    results = (await api('/api/validation/run')).results || [];
    const failing = results.filter((r) => !r.passed).length;
    setStatus(status, failing ? `${failing} area(s) need attention; they are opened below.` : 'Everything passed. The guide below explains each check.', failing ? '' : 'ok');
  } catch (error) {
    setStatus(status, `The checks could not run (${error.message}) The guide below still explains every check.`, 'error');
  }
  guide.replaceChildren(...GUIDE.map((category) => categoryBlock(category, results.find((r) => r.name === category.name))));
}

if (root) {
  root.addEventListener('click', (event) => {
    const button = event.target.closest('[data-copy]');
    if (button) copy(button);
    if (event.target.closest('[data-action=refresh]')) run();
  });
  run();
}
