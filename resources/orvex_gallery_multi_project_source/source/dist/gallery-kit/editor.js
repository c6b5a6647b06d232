/*
 * Edit mode of the gallery views (?edit=1): trip facts and trip-map waypoints,
 * location colours, photo fields, waypoints pinned on photos and the photo
 * order. Every change goes back through the workbench's gallery endpoints of
 * this project, and every save ends in a visible "Saved" or a sentence saying
 * what went wrong. Loaded only by the served pages; the standalone export
 * leaves it out.
 */
(function (global) {
  'use strict';

  var G = global.OrvexGallery;
  var el = G.el;
  var COLOURS = ['var(--c1)', 'var(--c2)', 'var(--c3)', 'var(--c4)', 'var(--c5)'];
  var uid = 0;

  var CSS = [
    '.e-wrap{max-width:1300px;margin:0 auto;padding:24px 24px 80px}',
    '.e-bar{display:flex;align-items:center;gap:12px;flex-wrap:wrap;padding:14px 18px;margin-bottom:20px;border:1px solid #c7d2fe;background:#eef2ff;border-radius:14px}',
    '.e-bar p{flex:1;margin:0;min-width:220px}',
    '.e-state{font-weight:600}.e-state--ok{color:#047857}.e-state--error{color:#b91c1c}',
    '.e-panel{background:var(--paper);border-radius:14px;box-shadow:var(--shadow);padding:18px 20px;margin-bottom:20px}',
    '.e-panel h2{margin:0 0 12px;font-size:1.1rem}',
    '.e-fields{display:grid;grid-template-columns:repeat(auto-fit,minmax(200px,1fr));gap:10px 16px}',
    '.e-field label{display:block;font-size:.78rem;font-weight:600;color:var(--muted);margin-bottom:3px}',
    '.e-field input,.e-field textarea,.e-field select{width:100%;padding:7px 9px;border:1px solid var(--line);border-radius:8px;font:inherit;background:#fff}',
    '.e-field textarea{min-height:54px;resize:vertical}',
    '.e-field input[type=checkbox]{width:auto;transform:scale(1.2)}',
    '.e-row{display:flex;align-items:center;gap:8px;margin-top:12px;flex-wrap:wrap}',
    '.e-map{position:relative;height:260px;border-radius:12px;cursor:crosshair;overflow:hidden;background:linear-gradient(135deg,#bae6fd,#c7d2fe 60%,#fbcfe8) center/cover}',
    '.e-media{position:relative;cursor:crosshair}.e-media img{width:100%;border-radius:10px}',
    '.e-pin{position:absolute;width:24px;height:24px;margin:-12px 0 0 -12px;border-radius:50%;background:var(--c5);color:#fff;font-size:.75rem;font-weight:700;display:grid;place-items:center;border:2px solid #fff;pointer-events:none}',
    '.e-points{list-style:none;margin:12px 0 0;padding:0}.e-points li{border-top:1px solid var(--line);padding:10px 0}',
    '.e-grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(260px,1fr));gap:18px;margin-bottom:24px}',
    '.e-card{background:var(--paper);border-radius:14px;box-shadow:var(--shadow);overflow:hidden;border:2px solid transparent}',
    '.e-card--over{border-color:var(--c1)}.e-card--drag{opacity:.4}',
    '.e-card__img{position:relative;cursor:grab}.e-card__img img{width:100%;aspect-ratio:4/3;object-fit:cover}',
    '.e-card__body{padding:12px 14px 14px}',
    '.e-dialog{position:fixed;inset:0;z-index:55;display:grid;place-items:center;padding:24px;background:rgba(15,23,42,.7)}',
    '.e-dialog__card{width:min(960px,100%);max-height:calc(100vh - 48px);overflow:auto;background:var(--paper);border-radius:16px;padding:20px;display:grid;grid-template-columns:minmax(0,3fr) minmax(240px,2fr);gap:20px}',
    '@media (max-width:760px){.e-dialog__card{grid-template-columns:1fr}}',
  ].join('\n');

  function field(labelText, control) {
    var id = 'e-field-' + (++uid);
    control.id = id;
    return el('div', { class: 'e-field' }, [el('label', { for: id, text: labelText }), control]);
  }

  function input(value, props) {
    var node = el('input', Object.assign({ type: 'text' }, props || {}));
    node.value = value === undefined || value === null ? '' : String(value);
    return node;
  }

  function textarea(value) {
    var node = el('textarea');
    node.value = value || '';
    return node;
  }

  function terms(text) {
    return text.split(',').map(function (s) { return s.trim(); }).filter(Boolean);
  }

  // The one status line of the editor: "Saved …" in green or the failure in red.
  function statusLine() {
    var node = el('span', { class: 'e-state', role: 'status', 'aria-live': 'polite' });
    return {
      node: node,
      busy: function (what) { node.className = 'e-state'; node.textContent = 'Saving ' + what + '…'; },
      ok: function (what) {
        node.className = 'e-state e-state--ok';
        node.textContent = 'Saved ' + what + ' at ' + new Date().toLocaleTimeString() + '.';
        G.toast('Saved ' + what);
      },
      fail: function (what, error) {
        var text = 'Could not save ' + what + ': ' + String(error.message || error).replace(/\.$/, '') + '.';
        node.className = 'e-state e-state--error';
        node.textContent = text;
        G.toast(text, true);
      },
    };
  }

  function endpoint(path) {
    return '/api/gallery/' + encodeURIComponent(G.project()) + '/' + path;
  }

  // Percentage position of a click inside `box`, one decimal.
  function spot(event, box) {
    var r = box.getBoundingClientRect();
    var round = function (v) { return Math.round(Math.min(100, Math.max(0, v)) * 10) / 10; };
    return { x: round(((event.clientX - r.left) / r.width) * 100), y: round(((event.clientY - r.top) / r.height) * 100) };
  }

  // A list of waypoints pinned on `surface`; clicking the surface adds one.
  function pinList(surface, points, onChange) {
    var list = el('ol', { class: 'e-points' });
    function draw() {
      surface.querySelectorAll('.e-pin').forEach(function (p) { p.remove(); });
      list.replaceChildren();
      points.forEach(function (point, i) {
        if (typeof point.x === 'number' && typeof point.y === 'number') {
          surface.appendChild(el('span', { class: 'e-pin', text: String(i + 1), style: 'left:' + point.x + '%;top:' + point.y + '%' }));
        }
        var title = input(point.title, { oninput: function (e) { point.title = e.target.value; onChange(); } });
        var description = textarea(point.description);
        description.addEventListener('input', function (e) { point.description = e.target.value; onChange(); });
        var tags = input((point.infoTerms || []).join(', '), { placeholder: 'pier, sunrise' });
        tags.addEventListener('input', function (e) { point.infoTerms = terms(e.target.value); onChange(); });
        list.appendChild(el('li', {}, [
          field('Waypoint ' + (i + 1) + ' title', title),
          field('Description', description),
          field('Terms (comma separated)', tags),
          el('div', { class: 'e-row' }, [el('button', { class: 'g-button', type: 'button', text: 'Remove waypoint ' + (i + 1),
            onclick: function () { points.splice(i, 1); draw(); onChange(); } })]),
        ]));
      });
    }
    surface.addEventListener('click', function (event) {
      var at = spot(event, surface);
      points.push({ title: 'Waypoint ' + (points.length + 1), description: '', infoTerms: [], type: 'info', x: at.x, y: at.y });
      draw();
      onChange();
      var inputs = list.querySelectorAll('li:last-child input');
      if (inputs.length) inputs[0].focus();
    });
    draw();
    return list;
  }

  function tripPanel(data, status) {
    var trip = Object.assign({}, G.trip(data));
    var points = JSON.parse(JSON.stringify(Array.isArray(trip['sub-points']) ? trip['sub-points'] : []));
    var inputs = {
      title: input(trip.title), subtitle: input(trip.subtitle), duration: input(trip.duration),
      travelers: input(Array.isArray(trip.travelers) ? trip.travelers.join(', ') : ''),
      'overall-point': input(trip['overall-point']),
    };
    var map = el('div', { class: 'e-map', title: 'Click to pin a waypoint on the trip map' });
    if (trip.mapImage) map.style.backgroundImage = 'url("' + trip.mapImage + '")';
    var save = el('button', { class: 'g-button g-button--primary', type: 'button', text: 'Save trip' });
    save.addEventListener('click', function () {
      var body = {
        title: inputs.title.value, subtitle: inputs.subtitle.value, duration: inputs.duration.value,
        travelers: terms(inputs.travelers.value), 'overall-point': inputs['overall-point'].value, 'sub-points': points,
      };
      status.busy('the trip');
      save.disabled = true;
      G.api('PUT', endpoint('trip/update'), { trip: body })
        .then(function () { status.ok('the trip'); }, function (e) { status.fail('the trip', e); })
        .then(function () { save.disabled = false; });
    });
    return el('section', { class: 'e-panel', 'aria-label': 'Trip' }, [
      el('h2', { text: 'Trip' }),
      el('div', { class: 'e-fields' }, [
        field('Trip title', inputs.title), field('Subtitle', inputs.subtitle), field('Duration', inputs.duration),
        field('Travellers (comma separated)', inputs.travelers), field('Overall point', inputs['overall-point']),
      ]),
      el('p', { class: 'g-muted', text: 'Click the map to pin a trip waypoint.' }),
      map,
      pinList(map, points, function () {}),
      el('div', { class: 'e-row' }, [save]),
    ]);
  }

  function locationsPanel(data, status) {
    var locations = JSON.parse(JSON.stringify(data.locations || {}));
    G.photos(data).forEach(function (p) {
      if (p.location && !locations[p.location]) locations[p.location] = { color: p.color || COLOURS[0], emoji: '' };
    });
    var rows = Object.keys(locations).map(function (name) {
      var style = locations[name];
      var colour = el('select', { onchange: function (e) { style.color = e.target.value; } },
        COLOURS.map(function (c, i) { return el('option', { value: c, text: 'Colour ' + (i + 1), selected: style.color === c }); }));
      var emoji = input(style.emoji, { oninput: function (e) { style.emoji = e.target.value; } });
      return el('div', { class: 'e-fields' }, [
        el('div', { class: 'e-field' }, [el('strong', { text: name })]),
        field(name + ' colour', colour), field(name + ' emoji', emoji),
      ]);
    });
    var save = el('button', { class: 'g-button g-button--primary', type: 'button', text: 'Save locations' });
    save.addEventListener('click', function () {
      status.busy('the locations');
      G.api('PUT', endpoint('locations/update'), { locations: locations })
        .then(function () { status.ok('the locations'); }, function (e) { status.fail('the locations', e); });
    });
    return el('section', { class: 'e-panel', 'aria-label': 'Locations' }, [
      el('h2', { text: 'Locations' }),
      rows.length ? el('div', {}, rows) : el('p', { class: 'g-muted', text: 'Give photos a location to colour it here.' }),
      el('div', { class: 'e-row' }, [save]),
    ]);
  }

  function waypointDialog(photo, base, status, done) {
    var points = JSON.parse(JSON.stringify(Array.isArray(photo['sub-points']) ? photo['sub-points'] : []));
    var media = el('div', { class: 'e-media', title: 'Click the photo to pin a waypoint' }, [
      el('img', { src: G.imageUrl(photo, base), alt: G.titleOf(photo) }),
    ]);
    var overlay = el('div', { class: 'e-dialog', role: 'dialog', 'aria-modal': 'true', 'aria-label': 'Waypoints of ' + G.titleOf(photo) });
    var save = el('button', { class: 'g-button g-button--primary', type: 'button', text: 'Save waypoints' });
    save.addEventListener('click', function () {
      status.busy('the waypoints');
      G.api('PUT', endpoint('waypoints/save'), { filename: photo.filename, waypoints: points })
        .then(function () { photo['sub-points'] = points; status.ok('the waypoints'); overlay.remove(); done(); },
          function (e) { status.fail('the waypoints', e); });
    });
    overlay.appendChild(el('div', { class: 'e-dialog__card' }, [
      el('div', {}, [el('p', { class: 'g-muted', text: 'Click the photo to pin a waypoint.' }), media]),
      el('div', {}, [
        el('h2', { text: 'Waypoints of ' + G.titleOf(photo) }),
        pinList(media, points, function () {}),
        el('div', { class: 'e-row' }, [save, el('button', { class: 'g-button', type: 'button', text: 'Cancel', onclick: function () { overlay.remove(); } })]),
      ]),
    ]));
    document.body.appendChild(overlay);
  }

  // Fill the gallery from a Dropbox folder once the project is connected.
  function dropboxPanel() {
    var project = G.project();
    var panel = el('div', { class: 'e-bar', hidden: true });
    fetch('/api/project/' + encodeURIComponent(project) + '/dropbox/status')
      .then(function (r) { return r.ok ? r.json() : Promise.reject(new Error('HTTP ' + r.status)); })
      .then(function (info) {
        if (info.connected) {
          var folder = input('', { placeholder: '/Photos/My trip' });
          var run = el('button', { class: 'g-button g-button--primary', type: 'button', text: 'Build gallery from folder' });
          run.addEventListener('click', function () {
            if (!confirm('Replace the photos of this gallery with the pictures of that Dropbox folder?')) return;
            run.disabled = true;
            run.textContent = 'Fetching photos…';
            G.api('POST', endpoint('generate-data'), { folder_path: folder.value.trim() })
              .then(function (r) { G.toast('Added ' + r.photos_count + ' photos'); setTimeout(function () { location.reload(); }, 800); })
              .catch(function (error) { G.toast('Dropbox: ' + error.message, true); run.disabled = false; run.textContent = 'Build gallery from folder'; });
          });
          panel.append(el('p', { text: 'Dropbox is connected.' }), field('Dropbox folder', folder), run);
        } else {
          var workbench = location.protocol + '//localhost' + (location.port ? ':' + location.port : '');
          panel.append(
            el('p', { text: 'Connect Dropbox to build this gallery from one of your folders.' }),
            el('a', { class: 'g-button', text: 'Connect Dropbox',
              href: workbench + '/auth/dropbox/start/' + encodeURIComponent(project) + '?return_url=' + encodeURIComponent(location.href) })
          );
        }
        panel.hidden = false;
      })
      .catch(function () { /* Dropbox is not offered by this workbench: nothing to show */ });
    return panel;
  }

  global.OrvexGalleryEditor = { field: field, input: input, textarea: textarea, status: statusLine,
    endpoint: endpoint, pinList: pinList, tripPanel: tripPanel, locationsPanel: locationsPanel,
    waypointDialog: waypointDialog, dropboxPanel: dropboxPanel, css: CSS };
})(window);
