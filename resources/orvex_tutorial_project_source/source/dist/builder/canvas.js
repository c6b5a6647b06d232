// The builder's canvas: top-level nodes over the background, drawn where their position
// says (percent of the room), dragged to move, and the typed connections between them.
const T = window.OrvexTutorial;
const el = T.el;
const SVG = 'http://www.w3.org/2000/svg';

export const CONNECTION_TYPES = {
  leads_to: { label: 'Leads to', color: '#4f46e5', dash: '' },
  part_of: { label: 'Part of', color: '#059669', dash: '2 6' },
  related: { label: 'Related', color: '#64748b', dash: '8 6' },
  branches_to: { label: 'Branches to', color: '#ea580c', dash: '' },
};

function clamp(v, lo, hi) { return Math.min(hi, Math.max(lo, v)); }

export function positionOf(node, index, total) {
  const p = node.position || {};
  const x = Number(p.x); const y = Number(p.y);
  if (p.x !== undefined && p.y !== undefined && Number.isFinite(x) && Number.isFinite(y)) {
    return { x: clamp(x, 5, 95), y: clamp(y, 8, 92) };
  }
  return { x: 12 + (76 * (index + 0.5)) / Math.max(total, 1), y: index % 2 ? 62 : 34 };
}

// The size of a new station of each type under its first title ("New grouper"), in pixels.
const NEW_STATION = {
  infos: { width: 90, height: 90 },
  groupers: { width: 120, height: 100 },
  rest_stops: { width: 125, height: 80 },
};
const GAP = 8;

// The stations drawn in `room` (or, before it is drawn, of the usual size) as pixel boxes.
function stationBoxes(data, room, width, height) {
  const tops = T.topNodes(data);
  return tops.map((node, i) => {
    const p = positionOf(node, i, tops.length);
    const shown = room ? [...room.querySelectorAll('.tb-station')].find((s) => s.dataset.node === node.id) : null;
    const size = shown ? shown.getBoundingClientRect() : NEW_STATION[node.type] || NEW_STATION.groupers;
    return { x: p.x / 100 * width, y: p.y / 100 * height, width: size.width, height: size.height };
  });
}

// Where a new top-level node goes: of a grid of places in the room, the one nearest the
// middle where a new station clears every station there; in a room too full for that, the
// place with the most clearance. Places near the right edge are left out, where a label
// would have to wrap.
export function freeSpot(data, room, type) {
  const box = room ? room.getBoundingClientRect() : null;
  const width = box && box.width ? box.width : 640;
  const height = box && box.height ? box.height : 360;
  const size = NEW_STATION[type] || NEW_STATION.groupers;
  const stations = stationBoxes(data, room, width, height);
  let best = null;
  for (let y = 14; y <= 86; y += 1) {
    for (let x = 12; x <= 80; x += 1) {
      const cx = x / 100 * width; const cy = y / 100 * height;
      const clear = stations.reduce((least, s) => Math.min(least, Math.max(
        Math.abs(s.x - cx) - (s.width + size.width) / 2, Math.abs(s.y - cy) - (s.height + size.height) / 2)), Infinity);
      const spot = { x, y, free: clear >= GAP, clear, centre: Math.hypot(cx - width / 2, cy - height / 2) };
      const better = !best || (spot.free !== best.free ? spot.free
        : spot.free ? spot.centre < best.centre : spot.clear > best.clear);
      if (better) best = spot;
    }
  }
  return { x: best.x, y: best.y };
}

// The top-level node that holds `id` (itself when it is top level).
function stationOf(data, id) {
  let hit = T.find(data, id);
  while (hit && hit.parent) hit = T.find(data, hit.parent.id);
  return hit ? hit.node.id : null;
}

function drawLines(svg, room, data, points) {
  const box = room.getBoundingClientRect();
  svg.setAttribute('viewBox', `0 0 ${box.width} ${box.height}`);
  svg.replaceChildren();
  const defs = document.createElementNS(SVG, 'defs');
  Object.entries(CONNECTION_TYPES).forEach(([type, style]) => {
    defs.insertAdjacentHTML('beforeend', `<marker id="tb-arrow-${type}" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" markerHeight="7" orient="auto"><path d="M0 0L10 5L0 10z" fill="${style.color}"/></marker>`);
  });
  svg.append(defs);
  T.flatten(data).forEach(({ node }) => (node.connections || []).forEach((c) => {
    const from = stationOf(data, node.id);
    const to = stationOf(data, c.node_id);
    if (!from || !to || from === to || !points[from] || !points[to]) return;
    const style = CONNECTION_TYPES[c.type] || CONNECTION_TYPES.related;
    const a = points[from]; const b = points[to];
    const ax = a.x / 100 * box.width; const ay = a.y / 100 * box.height;
    const bx = b.x / 100 * box.width; const by = b.y / 100 * box.height;
    const len = Math.hypot(bx - ax, by - ay) || 1;
    const pad = 46;
    const line = document.createElementNS(SVG, 'line');
    line.setAttribute('x1', ax + (bx - ax) * pad / len);
    line.setAttribute('y1', ay + (by - ay) * pad / len);
    line.setAttribute('x2', bx - (bx - ax) * pad / len);
    line.setAttribute('y2', by - (by - ay) * pad / len);
    line.setAttribute('stroke', style.color);
    line.setAttribute('stroke-width', '3');
    line.setAttribute('data-connection', `${node.id}->${c.node_id}`);
    line.setAttribute('data-type', c.type);
    if (style.dash) line.setAttribute('stroke-dasharray', style.dash);
    line.setAttribute('marker-end', `url(#tb-arrow-${c.type in CONNECTION_TYPES ? c.type : 'related'})`);
    svg.append(line);
  }));
}

// Builds the room; `onSelect(id)` opens a node, `onMove(node, position)` saves a drag.
export function renderCanvas(data, { selectedId, background, onSelect, onMove }) {
  const room = el('section', { class: 'tb-room', 'aria-label': 'Tutorial canvas' });
  if (background) {
    room.classList.add('tb-room--photo');
    room.style.backgroundImage = `url("${background.replace(/"/g, '%22')}")`;
  }
  const svg = document.createElementNS(SVG, 'svg');
  room.append(svg);
  const tops = T.topNodes(data);
  const points = {};
  tops.forEach((node, i) => {
    const p = positionOf(node, i, tops.length);
    points[node.id] = p;
    const station = el('button', {
      type: 'button', class: `tb-station tb-station--${node.type || 'infos'}${node.id === selectedId ? ' tb-station--selected' : ''}`,
      style: `--kind:${T.kind(node).color};left:${p.x}%;top:${p.y}%`, 'data-node': node.id,
    }, [el('span', { class: 'tb-station__shape', 'aria-hidden': 'true', text: T.kind(node).label.slice(0, 1) }),
      el('span', { class: 'tb-station__label', text: node.title || node.id }),
      el('span', { class: 'tk-visually-hidden', text: ` (${T.kind(node).label})` })]);
    let moved = false;
    station.addEventListener('pointerdown', (e) => { moved = false; station.setPointerCapture(e.pointerId); });
    station.addEventListener('pointermove', (e) => {
      if (!station.hasPointerCapture(e.pointerId)) return;
      const box = room.getBoundingClientRect();
      const q = { x: clamp((e.clientX - box.left) / box.width * 100, 5, 95), y: clamp((e.clientY - box.top) / box.height * 100, 8, 92) };
      moved = true;
      points[node.id] = q;
      station.style.left = `${q.x}%`;
      station.style.top = `${q.y}%`;
      drawLines(svg, room, data, points);
    });
    station.addEventListener('pointerup', () => {
      if (moved) onMove(node, { x: Math.round(points[node.id].x), y: Math.round(points[node.id].y) });
    });
    station.addEventListener('click', () => { if (!moved) onSelect(node.id); moved = false; });
    room.append(station);
  });
  const redraw = () => drawLines(svg, room, data, points);
  requestAnimationFrame(redraw);
  return { room, redraw };
}

export function legend() {
  return el('div', { class: 'tb-legend' }, Object.values(CONNECTION_TYPES).map((style) =>
    el('span', {}, [el('i', { style: `border-top:3px ${style.dash ? 'dashed' : 'solid'} ${style.color}` }), style.label])));
}
