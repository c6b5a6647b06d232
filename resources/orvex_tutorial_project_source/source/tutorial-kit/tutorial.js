/*
 * Shared code of the tutorial views: loading the tutorial record, walking its
 * node tree, the top bar and calls to the workbench API. Every view lives one
 * folder below the site root, so the data file and the other views are always
 * one level up ("../"), also when the preview serves the white room at "/".
 */
(function (global) {
  'use strict';

  var VIEWS = [
    ['location/white-room.html', 'White room', 'room'],
    ['location/index.html', 'Locations', 'locations'],
    ['timeline/', 'Timeline', 'timeline'],
    ['grid/', 'Grid', 'grid'],
    ['mystery/', 'Mystery', 'mystery'],
  ];
  var KINDS = {
    infos: { label: 'Info', color: 'var(--infos)' },
    groupers: { label: 'Grouper', color: 'var(--groupers)' },
    rest_stops: { label: 'Rest stop', color: 'var(--rest_stops)' },
  };

  // Text always goes in as text: node titles and bodies are user content.
  function el(tag, props, children) {
    var node = document.createElement(tag);
    Object.keys(props || {}).forEach(function (key) {
      var value = props[key];
      if (value === undefined || value === null || value === false) return;
      if (key === 'text') node.textContent = value;
      else if (key === 'class') node.className = value;
      else if (key === 'style') node.setAttribute('style', value);
      else if (key.slice(0, 2) === 'on') node.addEventListener(key.slice(2), value);
      else if (key in node && typeof node[key] !== 'function' && key.indexOf('-') < 0) node[key] = value;
      else node.setAttribute(key, value === true ? '' : value);
    });
    (children || []).forEach(function (child) {
      if (child === null || child === undefined || child === false) return;
      node.appendChild(typeof child === 'string' ? document.createTextNode(child) : child);
    });
    return node;
  }

  // Like replaceChildren, but skips the empty slots of optional parts.
  function fill(parent, list) {
    parent.replaceChildren.apply(parent, list.filter(function (item) { return item !== null && item !== undefined && item !== false; }));
    return parent;
  }

  function project() {
    return document.body.getAttribute('data-project') || '';
  }

  function kind(node) {
    return KINDS[node.type] || { label: node.type || 'Node', color: 'var(--infos)' };
  }

  function badge(node) {
    var k = kind(node);
    return el('span', { class: 'tk-badge', style: '--kind:' + k.color, text: k.label });
  }

  function text(node) {
    var c = node.content;
    if (typeof c === 'string') return c;
    return (c && (c.text || c.body)) || node.description || '';
  }

  function backNotes(node) {
    var c = node.content;
    return (c && typeof c === 'object' && c.backNotes) || '';
  }

  function children(node) {
    return Array.isArray(node.children) ? node.children : [];
  }

  function byOrder(list) {
    return list.map(function (n, i) { return { n: n, i: i }; })
      .sort(function (a, b) { return ((Number(a.n.order) || 0) - (Number(b.n.order) || 0)) || (a.i - b.i); })
      .map(function (x) { return x.n; });
  }

  function topNodes(data) {
    return byOrder(Array.isArray(data.nodes) ? data.nodes : []);
  }

  // Depth first, each node before its children: the reading order.
  function flatten(data) {
    var out = [];
    (function walk(list, depth, parent) {
      byOrder(list).forEach(function (node) {
        out.push({ node: node, depth: depth, parent: parent });
        walk(children(node), depth + 1, node);
      });
    })(Array.isArray(data.nodes) ? data.nodes : [], 0, null);
    return out;
  }

  function find(data, id) {
    var hit = flatten(data).find(function (entry) { return entry.node.id === id; });
    return hit || null;
  }

  function mediaUrl(node, base) {
    var m = node.media;
    if (!m) return '';
    var url = typeof m === 'string' ? m : m.url;
    return url ? new URL(url, base).href : '';
  }

  function load() {
    var address = new URL('../gallery-data.json', global.location.href).href;
    return fetch(address, { cache: 'no-store' })
      .then(function (r) {
        if (!r.ok) throw new Error('gallery-data.json could not be loaded (HTTP ' + r.status + ')');
        return r.json();
      })
      .then(function (data) { return { data: data || {}, base: address }; });
  }

  function api(method, path, body) {
    return fetch(path, {
      method: method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    }).then(function (response) {
      return response.json().catch(function () { return {}; }).then(function (json) {
        if (!response.ok || json.success === false) throw new Error(json.error || json.detail || 'HTTP ' + response.status);
        return json;
      });
    });
  }

  function toast(message, isError) {
    var node = el('div', { class: 'tk-toast' + (isError ? ' tk-toast--error' : ''), role: 'status', text: message });
    document.body.appendChild(node);
    setTimeout(function () { node.remove(); }, isError ? 6000 : 3000);
  }

  // The bar is drawn before the tutorial has loaded (with the project's name) and filled
  // in place once it has, so the page below it does not move.
  function bar(data, active) {
    var info = (data && data.project) || {};
    var count = data ? flatten(data).length : null;
    var title = info.title || project() || 'Tutorial';
    var counted = count === null ? '\u00a0' : count + (count === 1 ? ' node' : ' nodes');
    var node = document.querySelector('body > .tk-bar');
    if (node) {
      node.querySelector('.tk-bar__title strong').textContent = title;
      node.querySelector('.tk-bar__title span').textContent = counted;
      return;
    }
    node = el('header', { class: 'tk-bar' }, [
      el('div', { class: 'tk-bar__title' }, [el('strong', { text: title }), el('span', { text: counted })]),
      el('nav', { class: 'tk-views', 'aria-label': 'Tutorial views' }, VIEWS.map(function (v) {
        return el('a', { href: '../' + v[0], text: v[1], 'aria-current': v[2] === active ? 'page' : null });
      })),
    ]);
    document.body.insertBefore(node, document.body.firstChild);
  }

  function start(view, render) {
    var main = document.getElementById('view');
    main.replaceChildren(el('p', { class: 'tk-status', text: 'Loading the tutorial…' }));
    bar(null, view);
    return load().then(function (loaded) {
      bar(loaded.data, view);
      main.replaceChildren();
      render(loaded.data, loaded.base, main);
    }).catch(function (error) {
      main.replaceChildren(el('p', { class: 'tk-status tk-status--error', text: error.message }));
    });
  }

  // The workbench puts its "next steps" box into pages named index.html only; the views
  // borrow it from tutorial-kit/next-steps/, so the preview shows it wherever it lands.
  function borrowNextSteps() {
    if (document.getElementById('orvex-next-steps') || !window.fetch || !window.DOMParser) return;
    fetch('../tutorial-kit/next-steps/index.html').then(function (response) {
      return response.ok ? response.text() : '';
    }).then(function (page) {
      var start = new DOMParser().parseFromString(page, 'text/html');
      var box = start.getElementById('orvex-next-steps');
      if (!box) return;
      var style = box.previousElementSibling;
      var script = box.nextElementSibling;
      if (style && style.tagName === 'STYLE') document.head.appendChild(document.importNode(style, true));
      document.body.appendChild(document.importNode(box, true));
      if (script && script.tagName === 'SCRIPT') {
        var run = document.createElement('script');
        run.textContent = script.textContent;
        document.body.appendChild(run);
      }
    }).catch(function () {});
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', borrowNextSteps);
  else borrowNextSteps();

  global.OrvexTutorial = {
    api: api,
    backNotes: backNotes,
    badge: badge,
    bar: bar,
    children: children,
    el: el,
    fill: fill,
    find: find,
    flatten: flatten,
    kind: kind,
    mediaUrl: mediaUrl,
    project: project,
    start: start,
    text: text,
    toast: toast,
    topNodes: topNodes,
  };
})(window);
