/*
 * Shared code of the gallery views: loading the gallery record, image
 * addresses, the top bar, the lightbox, calls to the workbench API and the
 * standalone export. A plain script rather than a module, so the standalone
 * export can inline it and the file still runs when opened from disk.
 */
(function (global) {
  'use strict';

  var VIEWS = [['timeline', 'Timeline'], ['mystery', 'Mystery'], ['grid', 'Grid']];
  var embedded = !!global.ORVEX_GALLERY_DATA;

  // Builds an element; text goes in as text, never as markup, because
  // titles and captions come from file names and user input.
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

  function photos(data) {
    return Array.isArray(data.photos) ? data.photos : [];
  }

  function trip(data) {
    return data.trip && typeof data.trip === 'object' ? data.trip : {};
  }

  function project() {
    return document.body.getAttribute('data-project') || '';
  }

  function params() {
    return new URLSearchParams(global.location.search);
  }

  // On the workbench the record comes from the gallery endpoint of this
  // project, which always answers the copy the editors write; a published
  // site has no API, so the data file beside the pages serves instead.
  function fetchJson(address) {
    return fetch(address, { cache: 'no-store' }).then(function (response) {
      if (!response.ok) throw new Error('the gallery data could not be loaded (HTTP ' + response.status + ')');
      return response.json();
    });
  }

  function load(url) {
    if (embedded) return Promise.resolve({ data: global.ORVEX_GALLERY_DATA, base: global.location.href });
    var address = new URL(url, global.location.href).href;
    var name = project();
    var live = name && /^https?:$/.test(global.location.protocol)
      ? fetchJson('/api/gallery/' + encodeURIComponent(name) + '/data')
      : Promise.reject(new Error('no workbench'));
    return live
      .then(function (data) { return { data: data || {}, base: address, live: true }; })
      .catch(function () {
        return fetchJson(address).then(function (data) { return { data: data || {}, base: address, live: false }; });
      });
  }

  // A public address wins; otherwise localPath is taken relative to the data
  // file, which sits at the site's root next to assets/.
  function imageUrl(photo, base) {
    if (photo.cloudUrl) return photo.cloudUrl;
    if (photo.localPath) return new URL(photo.localPath, base).href;
    return '';
  }

  function place(data, photo) {
    var style = (data.locations || {})[photo.location] || {};
    return {
      name: photo.location || '',
      color: style.color || photo.color || 'var(--c1)',
      emoji: style.emoji || '',
    };
  }

  function chip(data, photo) {
    var p = place(data, photo);
    if (!p.name) return null;
    return el('span', { class: 'g-chip', style: '--chip:' + p.color }, [(p.emoji ? p.emoji + ' ' : '') + p.name]);
  }

  function titleOf(photo) {
    return photo.title || photo.caption || photo.filename || 'Untitled';
  }

  function toast(message, isError) {
    var node = el('div', { class: 'g-toast' + (isError ? ' g-toast--error' : ''), role: 'status', text: message });
    document.body.appendChild(node);
    setTimeout(function () { node.remove(); }, isError ? 6000 : 3000);
  }

  function api(method, path, body) {
    return fetch(path, {
      method: method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    }).then(function (response) {
      return response.json().catch(function () { return {}; }).then(function (json) {
        if (!response.ok || json.success === false) {
          throw new Error(json.error || json.detail || 'HTTP ' + response.status);
        }
        return json;
      });
    });
  }

  // Drawn at once with the project's name (`data` null) and drawn again in its place once
  // the record has loaded, so the page below it does not move.
  function bar(data, active, base, extra) {
    var t = data ? trip(data) : {};
    var meta = (data && data.metadata) || {};
    var count = data ? photos(data).length : 0;
    var line = data ? [t.duration, count + (count === 1 ? ' photo' : ' photos')].filter(Boolean).join(' · ') : '\u00a0';
    var views = embedded ? null : el('nav', { class: 'g-views', 'aria-label': 'Gallery views' }, VIEWS.map(function (v) {
      return el('a', { href: '../' + v[0] + '/', text: v[1], 'aria-current': v[0] === active ? 'page' : null });
    }));
    var exportButton = embedded ? null : el('button', {
      class: 'g-button' + (params().has('export') ? ' g-button--primary' : ''),
      type: 'button',
      text: 'Export Standalone',
      disabled: !data,
      onclick: function (event) { exportStandalone(data, base, active, event.currentTarget); },
    });
    var node = el('header', { class: 'g-bar' }, [
      el('div', { class: 'g-bar__title' }, [
        el('strong', { text: t.title || meta.title || project() || 'Gallery' }),
        el('span', { text: line }),
      ]),
      views,
    ].concat(extra || [], [exportButton]));
    var drawn = document.querySelector('body > .g-bar');
    if (drawn) drawn.replaceWith(node);
    else document.body.insertBefore(node, document.body.firstChild);
    return node;
  }

  var box = null;
  function lightbox(data, base, photo) {
    if (!box) {
      box = el('div', { class: 'g-lightbox', hidden: true, role: 'dialog', 'aria-modal': 'true' });
      box.addEventListener('click', function (event) { if (event.target === box) box.hidden = true; });
      document.addEventListener('keydown', function (event) { if (event.key === 'Escape') box.hidden = true; });
      document.body.appendChild(box);
    }
    var waypoints = Array.isArray(photo['sub-points']) ? photo['sub-points'] : [];
    var media = el('div', { class: 'g-lightbox__media' }, [el('img', { src: imageUrl(photo, base), alt: titleOf(photo) })]);
    waypoints.forEach(function (w) {
      if (typeof w.x === 'number' && typeof w.y === 'number') {
        media.appendChild(el('span', { class: 'g-pin', title: w.title || '', style: 'left:' + w.x + '%;top:' + w.y + '%' }));
      }
    });
    var text = el('div', { class: 'g-lightbox__text' }, [
      chip(data, photo),
      el('h2', { text: titleOf(photo) }),
      photo.caption ? el('p', { class: 'g-muted', text: photo.caption }) : null,
      photo.notes ? el('p', { text: photo.notes }) : null,
      photo.back_of_pic ? el('div', { class: 'g-back', text: photo.back_of_pic }) : null,
      waypoints.length ? el('ul', { class: 'g-waypoints' }, waypoints.map(function (w) {
        return el('li', {}, [el('strong', { text: w.title || 'Waypoint' }), el('small', { text: w.description || '' })]);
      })) : null,
    ]);
    box.replaceChildren(
      el('button', { class: 'g-button g-lightbox__close', type: 'button', text: 'Close', onclick: function () { box.hidden = true; } }),
      el('div', { class: 'g-lightbox__card' }, [media, text])
    );
    box.hidden = false;
  }

  function readAsDataUrl(blob) {
    return new Promise(function (resolve, reject) {
      var reader = new FileReader();
      reader.onload = function () { resolve(reader.result); };
      reader.onerror = function () { reject(reader.error); };
      reader.readAsDataURL(blob);
    });
  }

  // Copies the record with every image it can fetch turned into a data
  // address, so the exported file needs neither the server nor the network.
  function embedImages(data, base) {
    var copy = JSON.parse(JSON.stringify(data));
    return Promise.all(photos(copy).map(function (photo) {
      var url = imageUrl(photo, base);
      if (!url || url.slice(0, 5) === 'data:') return null;
      return fetch(url).then(function (r) {
        if (!r.ok) throw new Error('HTTP ' + r.status);
        return r.blob();
      }).then(readAsDataUrl).then(function (dataUrl) {
        photo.localPath = dataUrl;
        photo.cloudUrl = null;
      }).catch(function () {
        if (!photo.cloudUrl) photo.localPath = url;
      });
    })).then(function () { return copy; });
  }

  function fetchText(url) {
    return fetch(url, { cache: 'no-store' }).then(function (r) {
      if (!r.ok) throw new Error(url + ': HTTP ' + r.status);
      return r.text();
    });
  }

  // Built from pieces so this file itself never holds the sequences it strips.
  var OPEN = '<' + 'script>';
  var CLOSE = '<' + '/script>';
  var NEXT_STEPS = new RegExp('<' + '!-- ORVEX next steps[\\s\\S]*?</aside>\\s*' + OPEN + '[\\s\\S]*?' + CLOSE);

  function exportStandalone(data, base, view, button) {
    var css = document.querySelector('link[data-kit]');
    var js = document.querySelector('script[data-kit]');
    if (button) button.disabled = true;
    var page = global.location.href.split('#')[0].split('?')[0];
    return Promise.all([fetchText(page), fetchText(css.href), fetchText(js.src), embedImages(data, base)])
      .then(function (parts) {
        var payload = JSON.stringify(parts[3]).replace(/</g, '\\u003c');
        // Inlined script text must hold no script end tag and no comment opener:
        // either would change how the browser splits the exported page.
        var kit = parts[2].replace(/<\/script/gi, '<\\/script').replace(new RegExp('<' + '!--', 'g'), '<\\!--');
        var html = parts[0]
          .replace(NEXT_STEPS, '')
          .replace(/<script[^>]*data-edit-kit[^>]*><\/script>\s*/g, '')
          .replace(/<link[^>]*data-kit[^>]*>/, function () { return '<style>\n' + parts[1] + '\n</style>'; })
          .replace(/<script[^>]*data-kit[^>]*><\/script>/, function () {
            return OPEN + 'window.ORVEX_GALLERY_DATA = ' + payload + ';' + CLOSE + '\n' + OPEN + '\n' + kit + '\n' + CLOSE;
          });
        var link = el('a', {
          href: URL.createObjectURL(new Blob([html], { type: 'text/html' })),
          download: (project() || 'gallery') + '-' + view + '.html',
        });
        document.body.appendChild(link);
        link.click();
        link.remove();
        toast('Standalone ' + view + ' page exported');
      })
      .catch(function (error) { toast('Export failed: ' + error.message, true); })
      .then(function () { if (button) button.disabled = false; });
  }

  function status(container, message, isError) {
    container.replaceChildren(el('p', { class: 'g-status' + (isError ? ' g-status--error' : ''), text: message }));
  }

  // Loads the record, draws the bar and hands over to the view's renderer.
  function start(view, dataUrl, render) {
    var main = document.getElementById('view');
    status(main, 'Loading the gallery…');
    bar(null, view);
    return load(dataUrl).then(function (loaded) {
      bar(loaded.data, view, loaded.base);
      main.replaceChildren();
      var editor = global.OrvexGalleryEditor;
      if (params().get('edit') === '1' && !embedded && editor && editor.open) {
        if (!loaded.live) throw new Error('Editing needs the workbench: open this gallery from its preview address.');
        editor.open(loaded.data, loaded.base, main);
      } else {
        render(loaded.data, loaded.base, main);
      }
    }).catch(function (error) {
      status(main, error.message, true);
    });
  }

  global.OrvexGallery = {
    api: api,
    chip: chip,
    el: el,
    embedded: embedded,
    imageUrl: imageUrl,
    lightbox: lightbox,
    params: params,
    photos: photos,
    place: place,
    project: project,
    start: start,
    status: status,
    titleOf: titleOf,
    toast: toast,
    trip: trip,
  };
})(window);
