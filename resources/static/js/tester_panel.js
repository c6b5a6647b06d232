// The tester programme on the dashboard: joining (with the browser's diagnostics),
// leaving, and bundling and sending the collected data. The server does not report the
// choice back, so the browser remembers the last one it made.
import { postJson } from './api.js';
import { toast, withBusy } from './ui.js';

const panel = document.getElementById('tester-panel');
const STORE = 'orvex.tester';
const part = (name) => panel.querySelector(`[data-tp="${name}"]`);
const action = (name) => panel.querySelector(`[data-tp-action="${name}"]`);

function remembered() {
  try { return JSON.parse(localStorage.getItem(STORE)) || {}; } catch { return {}; }
}

function show(state) {
  const joined = state.joined === true;
  part('badge').textContent = joined ? 'Joined' : 'Not joined';
  part('badge').className = joined ? 'badge badge-ok' : 'badge badge-muted';
  part('state').textContent = joined
    ? `You joined on ${new Date(state.since).toLocaleString()}. Projects you create get a first snapshot after ORVEX's next restart.`
    : 'Help improve ORVEX by sharing diagnostic data. Nothing is collected or sent until you join and ask for it.';
  action('join').hidden = joined;
  action('leave').hidden = !joined;
  action('send').hidden = !joined;
}

function browserDiagnostics() {
  return {
    vendor: navigator.vendor || 'unknown',
    userAgent: navigator.userAgent,
    language: navigator.language,
    platform: navigator.platform,
    cookieEnabled: navigator.cookieEnabled,
    hardwareConcurrency: navigator.hardwareConcurrency || null,
    screen: { width: screen.width, height: screen.height, pixelRatio: window.devicePixelRatio },
    timezone: Intl.DateTimeFormat().resolvedOptions().timeZone,
  };
}

function result(text, ok) {
  const box = part('result');
  box.hidden = false;
  box.className = ok ? 'alert alert-ok' : 'alert alert-error';
  box.textContent = text;
}

async function choose(joined, button) {
  const since = new Date().toISOString();
  await withBusy(button, async () => {
    try {
      await postJson('/api/tester/opt-in', { optIn: joined, timestamp: since, browserDiagnostics: joined ? browserDiagnostics() : {} });
      localStorage.setItem(STORE, JSON.stringify({ joined, since }));
      show({ joined, since });
      toast(joined ? 'You joined the tester programme. Thank you!' : 'You left the tester programme.', 'ok');
    } catch (error) {
      result(`Your choice could not be saved: ${error.message}`, false);
    }
  });
}

async function send(button) {
  part('progress').hidden = false;
  part('result').hidden = true;
  await withBusy(button, async () => {
    try {
      const answer = await postJson('/api/tester/bundle-and-upload', {});
      result(`Bundled ${answer.files_count} files and folders into ${answer.zip_file}. A copy stays in your data folder; the server console says whether the upload reached the collection server.`, true);
    } catch (error) {
      result(`The data could not be bundled: ${error.message}`, false);
    } finally {
      part('progress').hidden = true;
    }
  });
}

if (panel) {
  const dialog = part('dialog');
  show(remembered());
  action('join').addEventListener('click', () => dialog.showModal());
  dialog.addEventListener('close', () => { if (dialog.returnValue === 'join') choose(true, action('join')); });
  action('leave').addEventListener('click', (event) => choose(false, event.currentTarget));
  action('send').addEventListener('click', (event) => send(event.currentTarget));
}
