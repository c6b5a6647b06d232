// The Waypoint Galaxy page: imports a gallery's waypoints into the universe,
// searches it by term, shows a waypoint with its related ones, the statistics,
// and draws the graph (the most used terms with their waypoints, or one
// waypoint with its connections).

import { getJson, postJson } from './api.js';
import { el } from './ui.js';

const SVG = 'http://www.w3.org/2000/svg';
const $ = (id) => document.getElementById(id);
const count = (n, one, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

function say(text, kind = '') {
  const status = $('galaxy-status');
  status.className = `status ${kind}`;
  status.textContent = text;
}

function svg(tag, attrs = {}, text) {
  const node = document.createElementNS(SVG, tag);
  for (const [key, value] of Object.entries(attrs)) node.setAttribute(key, value);
  if (text !== undefined) node.textContent = text;
  return node;
}

// Hubs on a ring, each with its satellites around it; `edges` join indexes.
function draw(nodes, edges) {
  const graph = $('galaxy-graph');
  const { width, height } = graph.getBoundingClientRect();
  graph.setAttribute('viewBox', `0 0 ${width} ${height}`);
  graph.replaceChildren();
  if (!nodes.length) {
    graph.append(svg('text', { x: width / 2, y: height / 2, 'text-anchor': 'middle' }, 'The universe is empty: import a gallery to light it up.'));
    return;
  }
  for (const [a, b] of edges) {
    graph.append(svg('line', { x1: nodes[a].x, y1: nodes[a].y, x2: nodes[b].x, y2: nodes[b].y, stroke: 'rgba(165,180,252,.35)', 'stroke-width': nodes[b].weight || 1 }));
  }
  for (const node of nodes) {
    const group = svg('g', { class: 'node', tabindex: node.id ? '0' : '-1' });
    group.append(svg('circle', { cx: node.x, cy: node.y, r: node.r + 8, fill: 'transparent' }));
    group.append(svg('circle', { cx: node.x, cy: node.y, r: node.r, fill: node.color }));
    group.append(svg('text', { x: node.x + node.r + 4, y: node.y + 4 }, node.label));
    group.append(svg('title', {}, node.label));
    if (node.id) {
      group.addEventListener('click', () => showWaypoint(node.id));
      group.addEventListener('keydown', (e) => { if (e.key === 'Enter') showWaypoint(node.id); });
    }
    graph.append(group);
  }
}

// A few rounds of pushing overlapping stars apart and pulling joined ones
// together, so labels stay readable; hubs move less than their satellites.
function relax(nodes, edges, width, height) {
  for (let round = 0; round < 120; round++) {
    for (let i = 0; i < nodes.length; i++) {
      for (let j = i + 1; j < nodes.length; j++) {
        const dx = nodes[j].x - nodes[i].x || 0.1;
        const dy = nodes[j].y - nodes[i].y || 0.1;
        const distance = Math.hypot(dx, dy);
        if (distance > 90) continue;
        const push = (90 - distance) / distance / 4;
        nodes[i].x -= dx * push; nodes[i].y -= dy * push;
        nodes[j].x += dx * push; nodes[j].y += dy * push;
      }
    }
    for (const [a, b] of edges) {
      const dx = nodes[b].x - nodes[a].x;
      const dy = nodes[b].y - nodes[a].y;
      const pull = (Math.hypot(dx, dy) - 110) / 40;
      const n = Math.hypot(dx, dy) || 1;
      nodes[b].x -= (dx / n) * pull; nodes[b].y -= (dy / n) * pull;
    }
    for (const node of nodes) {
      node.x = Math.min(width - 90, Math.max(20, node.x));
      node.y = Math.min(height - 20, Math.max(20, node.y));
    }
  }
}

function layout(hubs) {
  const graph = $('galaxy-graph').getBoundingClientRect();
  const cx = graph.width / 2;
  const cy = graph.height / 2;
  const ring = Math.min(cx, cy) * (hubs.length > 1 ? 0.55 : 0);
  const nodes = [];
  const edges = [];
  const seen = new Map();
  hubs.forEach((hub, i) => {
    const angle = (2 * Math.PI * i) / hubs.length;
    const hx = cx + ring * Math.cos(angle);
    const hy = cy + ring * Math.sin(angle);
    const hubIndex = nodes.push({ ...hub, x: hx, y: hy }) - 1;
    hub.satellites.forEach((s, j) => {
      let index = seen.get(s.id);
      if (index === undefined) {
        const a = angle + (2 * Math.PI * j) / Math.max(hub.satellites.length, 1);
        const r = Math.min(cx, cy) * (hubs.length > 1 ? 0.3 : 0.7);
        index = nodes.push({ ...s, x: hx + r * Math.cos(a), y: hy + r * Math.sin(a) }) - 1;
        seen.set(s.id, index);
      }
      edges.push([hubIndex, index]);
    });
  });
  relax(nodes, edges, graph.width, graph.height);
  draw(nodes, edges);
}

async function drawOverview(stats) {
  const hubs = [];
  for (const { term, frequency } of stats.top_terms.slice(0, 6)) {
    const answer = await getJson(`/api/waypoint-universe/search?query=${encodeURIComponent(term)}&limit=8`);
    hubs.push({ label: `${term} (${frequency})`, r: 9, color: '#f0abfc',
      satellites: answer.results.map((hit) => ({ id: hit.id, label: hit.title || hit.id, r: 4 + Math.min(hit.frequency, 6), color: '#a5b4fc' })) });
  }
  layout(hubs);
}

function showStats(stats) {
  $('galaxy-stats').replaceChildren(
    ...[['Waypoints', stats.total_waypoints], ['Galleries', stats.total_galleries], ['Terms', stats.total_terms]]
      .map(([label, value]) => el('div', {}, el('strong', { text: String(value) }), label)));
  $('galaxy-top-terms').replaceChildren(...stats.top_terms.map((t) => el('li', { text: `${t.term} · ${t.frequency}` })));
}

async function refresh() {
  const { stats } = await getJson('/api/waypoint-universe/stats');
  showStats(stats);
  await drawOverview(stats);
}

async function showWaypoint(id) {
  try {
    const { data } = await getJson(`/api/waypoint-universe/related/${encodeURIComponent(id)}`);
    const w = data.waypoint;
    const related = data.related.map((c) => el('li', {},
      el('button', { type: 'button', text: `${c.waypoint_id} · strength ${c.strength} · ${c.shared_terms.join(', ')}` })));
    related.forEach((item, i) => item.firstChild.addEventListener('click', () => showWaypoint(data.related[i].waypoint_id)));
    $('detail-body').replaceChildren(
      el('h3', { text: w.title || w.id }),
      w.description ? el('p', { text: w.description }) : null,
      el('p', { class: 'muted', text: `Seen ${w.frequency || 1} times in ${data.sources.length} sources${data.variants.length ? `, also called ${data.variants.map((v) => v.title).join(', ')}` : ''}.` }),
      el('ul', { class: 'chips' }, ...(w.infoTerms || []).map((t) => el('li', { text: t }))),
      el('h3', { text: related.length ? 'Related waypoints' : 'No related waypoints yet.' }),
      el('ul', { class: 'hits' }, ...related));
    $('galaxy-detail').hidden = false;
    layout([{ id: w.id, label: w.title || w.id, r: 10, color: '#fde047',
      satellites: data.related.map((c) => ({ id: c.waypoint_id, label: c.waypoint_id, r: 3 + 5 * c.strength, color: '#a5b4fc', weight: 1 + 2 * c.strength })) }]);
  } catch (error) {
    say(`That waypoint could not be shown: ${error.message}`, 'error');
  }
}

async function search(event) {
  event.preventDefault();
  const query = $('search-query').value;
  try {
    const answer = await getJson(`/api/waypoint-universe/search?query=${encodeURIComponent(query)}&limit=20`);
    $('search-summary').textContent = answer.total ? `${count(answer.total, 'waypoint matches', 'waypoints match')} “${answer.query}”.` : `No waypoint has a term containing “${answer.query}”.`;
    $('search-results').replaceChildren(...answer.results.map((hit) => {
      const button = el('button', { type: 'button', text: `${hit.title || hit.id} · seen ${hit.frequency}× in ${hit.galleries.join(', ')}` });
      button.addEventListener('click', () => showWaypoint(hit.id));
      return el('li', {}, button);
    }));
  } catch (error) {
    $('search-summary').textContent = `The search failed: ${error.message}`;
  }
}

async function importGallery(event) {
  event.preventDefault();
  const project = $('import-gallery').value;
  const button = $('import-button');
  button.disabled = true;
  say(`Importing the waypoints of ${project}…`);
  try {
    const gallery = await getJson(`/api/gallery/${encodeURIComponent(project)}/data`);
    const { results } = await postJson('/api/waypoint-universe/import', {
      gallery_data: gallery, gallery_id: project, user_id: $('import-user').value.trim() || 'anonymous' });
    say(`Imported ${count(results.waypoints_imported, 'waypoint')} from ${project}: ${results.new_waypoints} new, ${results.waypoints_merged} merged.`, 'ok');
    await refresh();
  } catch (error) {
    say(`The import failed: ${error.message}`, 'error');
  } finally {
    button.disabled = false;
  }
}

async function loadGalleries() {
  const select = $('import-gallery');
  try {
    const { galleries } = await getJson('/api/gallery-index');
    select.replaceChildren(...galleries.map((g) => el('option', { value: g.dev_project, text: `${g.trip_title || g.dev_project} (${g.dev_project})` })));
    if (!galleries.length) select.replaceChildren(el('option', { value: '', text: 'No gallery projects yet' }));
  } catch (error) {
    select.replaceChildren(el('option', { value: '', text: 'Galleries could not be listed' }));
    say(`The gallery list could not be loaded: ${error.message}`, 'error');
  }
}

$('import-form').addEventListener('submit', importGallery);
$('search-form').addEventListener('submit', search);
loadGalleries();
refresh().catch((error) => say(`The universe could not be read: ${error.message}`, 'error'));
