/*
 * The photo part of edit mode: one card per photo with its title, caption,
 * day, location and favourite mark, its waypoints, and the order, changed by
 * dragging a card onto another (or with the arrow buttons from the keyboard).
 * "Save photos" sends the changed fields and then the new order.
 */
(function (global) {
  'use strict';

  var G = global.OrvexGallery;
  var E = global.OrvexGalleryEditor;
  var el = G.el;
  var FIELDS = ['title', 'caption', 'day', 'location', 'favorite'];

  function snapshot(photo) {
    var out = {};
    FIELDS.forEach(function (f) { out[f] = photo[f] === undefined ? (f === 'favorite' ? false : '') : photo[f]; });
    return out;
  }

  // A day typed as digits is stored as a number, as generation writes it.
  function dayValue(text) {
    return /^\d+$/.test(text.trim()) ? Number(text.trim()) : text.trim();
  }

  function open(data, base, main) {
    var style = el('style', { text: E.css });
    document.head.appendChild(style);
    var status = E.status();
    var photos = G.photos(data);
    var state = photos.map(function (photo) { return { photo: photo, saved: snapshot(photo), now: snapshot(photo) }; });
    var savedOrder = state.slice();
    var grid = el('section', { class: 'e-grid', 'aria-label': 'Photos' });
    var save = el('button', { class: 'g-button g-button--primary', type: 'button', text: 'Save photos', disabled: true });
    var dragging = null;

    function dirty() {
      return state.filter(function (s) { return FIELDS.some(function (f) { return s.now[f] !== s.saved[f]; }); });
    }
    function moved() {
      return state.some(function (s, i) { return s !== savedOrder[i]; });
    }
    function refresh() { save.disabled = !(dirty().length || moved()); }
    function move(from, to) {
      if (to < 0 || to >= state.length || from === to) return;
      state.splice(to, 0, state.splice(from, 1)[0]);
      draw();
      refresh();
    }

    function card(s, index) {
      var now = s.now;
      var title = E.input(now.title, { oninput: function (e) { now.title = e.target.value; refresh(); } });
      var caption = E.textarea(now.caption);
      caption.addEventListener('input', function (e) { now.caption = e.target.value; refresh(); });
      var day = E.input(now.day, { inputmode: 'numeric', oninput: function (e) { now.day = dayValue(e.target.value); refresh(); } });
      var location = E.input(now.location, { oninput: function (e) { now.location = e.target.value.trim(); refresh(); } });
      location.setAttribute('list', 'e-locations');
      var favourite = el('input', { type: 'checkbox', checked: !!now.favorite, onchange: function (e) { now.favorite = e.target.checked; refresh(); } });
      var points = Array.isArray(s.photo['sub-points']) ? s.photo['sub-points'].length : 0;
      var node = el('article', { class: 'e-card', draggable: 'true', 'data-filename': s.photo.filename || '' }, [
        el('div', { class: 'e-card__img', title: 'Drag to reorder' }, [
          el('img', { src: G.imageUrl(s.photo, base), alt: G.titleOf(s.photo), draggable: 'false' }), G.chip(data, s.photo),
        ]),
        el('div', { class: 'e-card__body' }, [
          E.field('Title', title), E.field('Caption', caption),
          el('div', { class: 'e-fields' }, [E.field('Day', day), E.field('Location', location)]),
          el('div', { class: 'e-row' }, [
            E.field('Favourite', favourite),
            el('button', { class: 'g-button', type: 'button', text: 'Waypoints (' + points + ')',
              onclick: function () { E.waypointDialog(s.photo, base, status, draw); } }),
            el('button', { class: 'g-button', type: 'button', text: '←', 'aria-label': 'Move earlier', disabled: index === 0,
              onclick: function () { move(index, index - 1); } }),
            el('button', { class: 'g-button', type: 'button', text: '→', 'aria-label': 'Move later', disabled: index === state.length - 1,
              onclick: function () { move(index, index + 1); } }),
          ]),
        ]),
      ]);
      node.addEventListener('dragstart', function (e) {
        dragging = index;
        node.classList.add('e-card--drag');
        e.dataTransfer.effectAllowed = 'move';
        e.dataTransfer.setData('text/plain', String(index));
      });
      node.addEventListener('dragend', function () { node.classList.remove('e-card--drag'); });
      node.addEventListener('dragover', function (e) { e.preventDefault(); node.classList.add('e-card--over'); });
      node.addEventListener('dragleave', function () { node.classList.remove('e-card--over'); });
      node.addEventListener('drop', function (e) {
        e.preventDefault();
        var from = dragging === null ? Number(e.dataTransfer.getData('text/plain')) : dragging;
        dragging = null;
        move(from, index);
      });
      return node;
    }

    function draw() { grid.replaceChildren.apply(grid, state.map(card)); }

    save.addEventListener('click', function () {
      var updates = dirty().map(function (s) {
        var fields = {};
        FIELDS.forEach(function (f) { if (s.now[f] !== s.saved[f]) fields[f] = s.now[f]; });
        return { filename: s.photo.filename, fields: fields };
      });
      var chain = Promise.resolve();
      if (updates.length) chain = chain.then(function () { return G.api('PUT', E.endpoint('photos/update'), { updates: updates }); });
      if (moved()) {
        chain = chain.then(function () {
          return G.api('PUT', E.endpoint('photos/reorder'), {
            photo_order: state.map(function (s) { return { id: s.photo.id, filename: s.photo.filename }; }),
          });
        });
      }
      save.disabled = true;
      status.busy('the photos');
      chain.then(function () {
        state.forEach(function (s) { s.saved = Object.assign({}, s.now); Object.assign(s.photo, s.now); });
        savedOrder = state.slice();
        status.ok('the photos');
      }, function (error) { status.fail('the photos', error); }).then(refresh);
    });
    global.addEventListener('beforeunload', function (e) {
      if (!save.disabled) { e.preventDefault(); e.returnValue = ''; }
    });

    var names = Object.keys(data.locations || {});
    var wrap = el('div', { class: 'e-wrap' }, [
      el('div', { class: 'e-bar' }, [
        el('p', {}, [el('strong', { text: 'Edit mode. ' }), 'Change the fields, drag photos to reorder, pin waypoints, then save. ', status.node]),
        el('a', { class: 'g-button', href: './', text: 'Done' }),
        save,
      ]),
      E.dropboxPanel(),
      el('datalist', { id: 'e-locations' }, names.map(function (n) { return el('option', { value: n }); })),
      el('h2', { text: 'Photos' }),
      photos.length ? grid : el('p', { class: 'g-status', text: 'No photos yet. Build the gallery from a Dropbox folder on the project dashboard.' }),
      E.tripPanel(data, status),
      E.locationsPanel(data, status),
    ]);
    main.appendChild(wrap);
    draw();
  }

  E.open = open;
})(window);
