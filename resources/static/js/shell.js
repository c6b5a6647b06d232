// Behaviour shared by every workbench page: the current navigation entry,
// the Quit button, and the watch on the server session, which tells the user
// when the server was restarted (pages then hold stale state) or went away.

import { el, tidyTimes } from './ui.js';

const POLL_MS = 10000;
const shell = document.getElementById('orvex-shell');
const notice = document.getElementById('shell-notice');
const serverState = document.getElementById('server-state');
let knownSession = shell?.dataset.sessionId || null;
let stopped = false;
let pollTimer = null;

function markCurrentNav() {
  const here = location.pathname.replace(/\/+$/, '') || '/';
  let best = null;
  for (const link of document.querySelectorAll('.nav-link')) {
    const target = new URL(link.href, location.href).pathname.replace(/\/+$/, '') || '/';
    const matches = target === '/' ? here === '/' : (here === target || here.startsWith(`${target}/`));
    if (matches && (!best || target.length > best.target.length)) best = { link, target };
  }
  if (best) {
    best.link.classList.add('active');
    best.link.setAttribute('aria-current', 'page');
  }
}

function showNotice(text, warn) {
  if (!notice) return;
  notice.querySelector('.text').textContent = text;
  notice.classList.toggle('warn', Boolean(warn));
  notice.hidden = false;
}

function setServerState(up) {
  if (!serverState) return;
  serverState.classList.toggle('down', !up);
  const port = shell?.dataset.port || location.port;
  serverState.querySelector('.label').textContent = up ? `Running on port ${port}` : 'Not answering';
}

async function checkSession() {
  if (stopped) return;
  try {
    const response = await fetch('/api/server-session', { cache: 'no-store' });
    if (!response.ok) throw new Error(String(response.status));
    const { session_id: current } = await response.json();
    setServerState(true);
    if (!knownSession) {
      knownSession = current;
    } else if (current && current !== knownSession) {
      showNotice('ORVEX was restarted. Reload this page to see its current state.', false);
    } else if (notice && !notice.hidden && notice.classList.contains('warn')) {
      notice.hidden = true;
    }
  } catch {
    setServerState(false);
    showNotice('ORVEX is not answering. It may have been stopped.', true);
  }
}

function showStopped() {
  stopped = true;
  clearInterval(pollTimer);
  if (notice) notice.hidden = true;
  setServerState(false);
  const overlay = el('div', { class: 'overlay overlay-stopped', role: 'alertdialog', 'aria-live': 'assertive' },
    el('div', { class: 'overlay-card' },
      el('img', { src: '/static/img/logo.svg', alt: '' }),
      el('h2', { text: 'ORVEX has stopped' }),
      el('p', { text: 'The server is no longer running. You can close this tab; start ORVEX again from the console to continue.' })));
  document.body.append(overlay);
}

async function quit(button) {
  if (!confirm('Stop ORVEX? Pages in every tab stop working until it is started again.')) return;
  button.disabled = true;
  try {
    // The server ends its process without answering, so a failed fetch is the
    // normal outcome. An answer with an error status means it is still running.
    const response = await fetch('/api/shutdown', { method: 'POST' });
    if (!response.ok) {
      button.disabled = false;
      alert(`ORVEX did not stop (${response.status} ${response.statusText}).`);
      return;
    }
  } catch { /* connection closed: the process has ended */ }
  showStopped();
}

markCurrentNav();
tidyTimes();
document.getElementById('quit-button')?.addEventListener('click', (event) => quit(event.currentTarget));
document.getElementById('shell-reload')?.addEventListener('click', () => location.reload());
checkSession();
pollTimer = setInterval(checkSession, POLL_MS);
