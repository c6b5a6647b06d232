// Performance monitor: polls the server's figures every 2 seconds while the page
// is visible and draws memory, processor time and disk use as small live charts.

import { getJson, postJson } from './api.js';
import { el, toast, withBusy } from './ui.js';

const POLL_MS = 2000;
const KEEP = 60;  // samples per chart: two minutes of history
const SVG = 'http://www.w3.org/2000/svg';
const $ = (id) => document.getElementById(id);

const samples = [];
let timer = null;
let inFlight = false;

const number = (value, digits) => (typeof value === 'number' && Number.isFinite(value) ? value.toFixed(digits) : '–');

function svg(tag, attrs) {
  const node = document.createElementNS(SVG, tag);
  for (const [key, value] of Object.entries(attrs)) node.setAttribute(key, String(value));
  return node;
}

// Draws one series as a line over a soft area, with light grid lines and the
// range of the values at the left edge. Missing values are left out.
function drawChart(chart, values, digits) {
  const width = Math.max(120, Math.round(chart.getBoundingClientRect().width) || 300);
  const height = 110;
  const pad = { top: 8, right: 6, bottom: 8, left: 34 };
  chart.setAttribute('viewBox', `0 0 ${width} ${height}`);
  const points = values.map((v, i) => [i, v]).filter(([, v]) => typeof v === 'number' && Number.isFinite(v));
  const children = [];
  for (const y of [pad.top, (pad.top + height - pad.bottom) / 2, height - pad.bottom]) {
    children.push(svg('line', { class: 'grid-line', x1: pad.left, x2: width - pad.right, y1: y, y2: y }));
  }
  if (points.length) {
    let low = Math.min(...points.map(([, v]) => v));
    let high = Math.max(...points.map(([, v]) => v));
    if (high - low < 1e-9) { high += Math.max(Math.abs(high) * 0.05, 0.5); low = Math.max(0, low - (high - low)); }
    const x = (i) => pad.left + (KEEP <= 1 ? 0 : (i * (width - pad.left - pad.right)) / (KEEP - 1));
    const y = (v) => pad.top + (1 - (v - low) / (high - low)) * (height - pad.top - pad.bottom);
    const line = points.map(([i, v]) => `${x(i).toFixed(1)},${y(v).toFixed(1)}`).join(' ');
    const firstX = x(points[0][0]);
    const lastX = x(points[points.length - 1][0]);
    children.push(svg('polygon', { class: 'area', points: `${firstX},${height - pad.bottom} ${line} ${lastX},${height - pad.bottom}` }));
    children.push(svg('polyline', { class: 'line', points: line }));
    const [lastI, lastV] = points[points.length - 1];
    children.push(svg('circle', { class: 'dot', cx: x(lastI), cy: y(lastV), r: 3.5 }));
    for (const [value, at] of [[high, pad.top + 3], [low, height - pad.bottom]]) {
      const label = svg('text', { class: 'axis', x: 2, y: at });
      label.textContent = value.toFixed(digits);
      children.push(label);
    }
  }
  chart.replaceChildren(...children);
  chart.dataset.points = String(points.length);
}

// Processor use between the last two samples, as a share of one core.
function cpuShare() {
  if (samples.length < 2) return null;
  const [a, b] = samples.slice(-2);
  const seconds = (b.at - a.at) / 1000;
  if (typeof a.cpu !== 'number' || typeof b.cpu !== 'number' || seconds <= 0) return null;
  return Math.max(0, (100 * (b.cpu - a.cpu)) / seconds);
}

function renderFigures(metrics) {
  const process = metrics.process || {};
  const disk = metrics.disk || {};
  $('stat-platform').textContent = metrics.platform || '–';
  $('stat-pid').textContent = process.pid ?? '–';
  $('stat-processes').textContent = String((metrics.orvex_processes || []).length);
  $('stat-time').textContent = String(metrics.timestamp || '').replace(/^.*T/, '').replace(/\.\d+$/, '') || '–';
  $('value-memory').textContent = number(process.memory_mb, 1);
  $('value-cpu').textContent = number(process.cpu_total, 2);
  const share = cpuShare();
  $('sub-cpu').textContent = typeof process.cpu_user === 'number'
    ? `user ${number(process.cpu_user, 2)} s · system ${number(process.cpu_system, 2)} s` +
      (share === null ? '' : ` · ${share.toFixed(1)}% now`)
    : 'Not reported on this platform';
  $('value-disk').textContent = number(disk.free_gb, 1);
  $('sub-disk').textContent = diskLine(disk);
  $('sub-disk').title = diskReserved(disk) > 0
    ? 'Reserved: space the volume keeps back from this user (the system\'s own reserve or a quota), neither used nor free for ORVEX.'
    : '';
  $('disk-bar').style.width = `${Math.min(100, Number(disk.used_percent) || 0)}%`;
  const reserved = diskReserved(disk);
  $('disk-bar-reserved').style.width = reserved > 0 ? `${Math.min(100, (100 * reserved) / disk.total_gb)}%` : '0';
}

// What the volume holds that is neither in use nor free for this user: the blocks kept
// back for the system (root's reserve, quotas). Taken from the figures as shown, to one
// decimal, so that used + free + reserved add up to the total on the page.
function diskReserved(disk) {
  const tenths = (value) => Math.round(value * 10);
  if (![disk.total_gb, disk.used_gb, disk.free_gb].every((v) => typeof v === 'number' && Number.isFinite(v))) return 0;
  return Math.max(0, tenths(disk.total_gb) - tenths(disk.used_gb) - tenths(disk.free_gb)) / 10;
}

function diskLine(disk) {
  if (typeof disk.total_gb !== 'number') return 'Not reported';
  const reserved = diskReserved(disk);
  const parts = [`${number(disk.used_gb, 1)} GB used`, `${number(disk.free_gb, 1)} GB free`];
  if (reserved > 0) parts.push(`${reserved.toFixed(1)} GB reserved`);
  return `${parts.join(' + ')} = ${number(disk.total_gb, 1)} GB (${number(disk.used_percent, 1)}% used)`;
}

function renderProcesses(list) {
  const rows = (list || []).map((p) => el('tr', {},
    el('td', { class: 'mono', 'data-label': 'PID', text: p.pid }), el('td', { 'data-label': 'User', text: p.user }),
    el('td', { class: 'num', 'data-label': 'CPU %', text: p.cpu_percent }),
    el('td', { class: 'num', 'data-label': 'Memory %', text: p.mem_percent }),
    el('td', { class: 'num', 'data-label': 'RSS (KB)', text: p.rss }),
    el('td', { class: 'command', 'data-label': 'Command', text: p.command })));
  $('process-rows').replaceChildren(...rows);
  $('process-empty').hidden = rows.length > 0;
}

function renderMemoryPages(memory) {
  const names = { pages_free: 'Free pages', pages_active: 'Active pages', pages_wired: 'Wired pages' };
  const entries = Object.entries(memory || {});
  $('memory-pages').hidden = entries.length === 0;
  $('memory-facts').replaceChildren(...entries.flatMap(([key, value]) =>
    [el('dt', { text: names[key] || key }), el('dd', { text: value })]));
}

function drawCharts() {
  drawChart($('chart-memory'), samples.map((s) => s.memory), 1);
  drawChart($('chart-cpu'), samples.map((s) => s.cpu), 2);
  drawChart($('chart-disk'), samples.map((s) => s.diskUsed), 1);
}

function setLive(state, text) {
  const live = $('live-state');
  live.classList.toggle('paused', state === 'paused');
  live.classList.toggle('failing', state === 'failing');
  live.querySelector('.text').textContent = text;
}

async function measure() {
  if (inFlight) return;
  inFlight = true;
  try {
    const metrics = await getJson('/api/system/performance');
    samples.push({
      at: Date.now(),
      memory: metrics.process?.memory_mb,
      cpu: metrics.process?.cpu_total,
      diskUsed: metrics.disk?.used_percent,
    });
    while (samples.length > KEEP) samples.shift();
    renderFigures(metrics);
    renderProcesses(metrics.orvex_processes);
    renderMemoryPages(metrics.memory);
    drawCharts();
    $('open-finder').hidden = metrics.platform !== 'Darwin';
    $('performance-error').hidden = true;
    setLive('live', 'Live · every 2 s');
  } catch (error) {
    $('performance-error-text').textContent = error.message;
    $('performance-error').hidden = false;
    setLive('failing', 'Not updating');
  } finally {
    inFlight = false;
  }
}

function schedule() {
  clearTimeout(timer);
  if (document.visibilityState !== 'visible') {
    setLive('paused', 'Paused while hidden');
    return;
  }
  timer = setTimeout(async () => {
    await measure();
    schedule();
  }, POLL_MS);
}

document.addEventListener('visibilitychange', async () => {
  clearTimeout(timer);
  if (document.visibilityState === 'visible') await measure();
  schedule();
});
window.addEventListener('resize', drawCharts);

const finder = $('open-finder');
finder.addEventListener('click', () => withBusy(finder, async () => {
  try {
    const answer = await postJson('/api/orvex/open-finder', {});
    toast(answer.message || 'Finder opened', 'ok');
  } catch (error) {
    toast(error.message, 'error');
  }
}));

if (document.visibilityState === 'visible') await measure();
schedule();
