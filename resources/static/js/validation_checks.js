// The single checks behind each validation category, with what to do when one
// fails. The server answers only a count per category, so the page names the
// failed check itself where the count tells which one it was.

export const CHECKS = {
  'System Requirements': [
    { check: 'The program runtime', fix: '' },
    { check: 'A supported platform (Linux or macOS)', fix: '' },
    { check: 'git on the search path', fix: 'sudo apt-get install git' },
    { check: 'ssh on the search path', fix: 'sudo apt-get install openssh-client' },
    { check: 'ssh-keygen on the search path', fix: 'sudo apt-get install openssh-client' },
  ],
  'System Performance': [
    { check: 'Memory used by ORVEX below 1000 MB', fix: 'Quit ORVEX and start it again' },
    { check: 'At most one ORVEX process running', fix: 'ps aux | grep -i orvex   # then kill the stale ones by their PID' },
    { check: 'ORVEX using less than 10% of the RAM', fix: '' },
    { check: 'More than 5 GB free on the disk', fix: 'df -h ~   # then free some space' },
  ],
  Architecture: [
    { check: 'data, templates and static folders', fix: '' },
    { check: 'the orvex program and build-and-deploy.js', fix: '' },
    { check: 'index.html, project_success.html and dashboard.html templates', fix: 'Reinstall ORVEX to bring back its files' },
  ],
  Templates: [
    { check: 'Every page template can be read', fix: 'Reinstall ORVEX to bring back its templates' },
  ],
  'Project Structure': [
    { check: 'The React starter with package.json, vite.config.js and src/App.jsx', fix: 'Reinstall ORVEX to bring back its starters' },
    { check: 'The data folder', fix: 'mkdir -p ~/.orvex/data' },
  ],
  'SSH Configuration': [
    { check: 'A ~/.ssh folder with at least one public key', fix: 'ssh-keygen -t ed25519' },
    { check: 'An SSH agent holding a key', fix: 'eval "$(ssh-agent -s)" && ssh-add' },
  ],
  'Node.js Environment': [
    { check: 'node on the search path', fix: 'sudo apt-get install nodejs' },
    { check: 'npm on the search path', fix: 'sudo apt-get install npm' },
  ],
};

// The checks that failed, where the counts give them away; null when the
// count leaves it open which of the category's checks it was.
export function failedChecks(name, counts) {
  if (!counts || counts.passed >= counts.total) return [];
  const checks = CHECKS[name] || [];
  // SSH fails only with no check passing: no ~/.ssh folder (two checks made)
  // or a folder without keys and no agent (three).
  if (name === 'SSH Configuration' && counts.passed === 0) {
    return counts.total === 2
      ? [{ check: 'The ~/.ssh folder is missing', fix: 'ssh-keygen -t ed25519' }, checks[1]]
      : [{ check: 'No public key in ~/.ssh', fix: 'ssh-keygen -t ed25519' }, checks[1]];
  }
  if (name === 'Node.js Environment' && counts.passed === 0) return checks;
  if (name === 'Templates' && counts.total === 1 && counts.passed === 0) {
    return [{ check: 'No page template found', fix: 'Reinstall ORVEX to bring back its templates' }];
  }
  return null;
}
