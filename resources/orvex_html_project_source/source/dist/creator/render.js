// The page builder's live preview: the same markup the static site export writes, so what
// the user sees here is what gets published. Module values are the user's own HTML and go
// in unchanged, as in the export; the preview frame is sandboxed.

function val(m, name, fallback) {
  if (!m || !(name in m)) return fallback;
  const v = m[name];
  if (v === null) return 'None';
  if (typeof v === 'boolean') return v ? 'True' : 'False';
  return String(v);
}

function truthy(v) {
  if (Array.isArray(v)) return v.length > 0;
  if (v && typeof v === 'object') return Object.keys(v).length > 0;
  return Boolean(v);
}

function layout(m) {
  const cls = truthy(m.layoutClass) ? String(m.layoutClass).trim() : '';
  return cls ? ` class="${cls}"` : '';
}

function text(m) {
  return `<div${layout(m)} style="font-size: ${val(m, 'fontSize', '16px')}; text-align: ${val(m, 'textAlign', 'left')}; margin: 20px 0;">${val(m, 'content', '')}</div>`;
}

function button(m) {
  const bg = val(m, 'style', 'primary') === 'primary' ? '#007bff' : '#28a745';
  return `<a href="${val(m, 'url', '#')}"${layout(m)} style="display: inline-block; padding: 12px 24px; background: ${bg}; color: white; text-decoration: none; border-radius: 6px; margin: 20px 0;">${val(m, 'text', 'Button')}</a>`;
}

function link(m) {
  const target = val(m, 'target', '_self');
  const underline = !('underline' in m) || truthy(m.underline);
  const rel = target === '_blank' ? ' rel="noopener noreferrer"' : '';
  return `<div${layout(m)} style="margin: 20px 0;"><a href="${val(m, 'url', '#')}" target="${target}"${rel} style="color: ${val(m, 'textColor', '#007bff')}; text-decoration: ${underline ? 'underline' : 'none'}; font-size: 16px;">${val(m, 'text', 'Click here')}</a></div>`;
}

function image(m) {
  const caption = val(m, 'caption', '');
  return `<figure${layout(m)} style="margin: 20px 0;"><img src="${val(m, 'src', '')}" alt="${caption}" style="max-width: 100%; height: auto;"><figcaption>${caption}</figcaption></figure>`;
}

function row(m) {
  const cells = (Array.isArray(m.children) ? m.children : []).filter(truthy)
    .map((child) => `<div style="flex: 1; padding: 10px;">${renderModule(child)}</div>`).join('');
  return `<div style="display: flex; gap: 20px; margin: 20px 0;">${cells}</div>`;
}

function navigation(m) {
  const color = val(m, 'textColor', '#ffffff');
  const items = (Array.isArray(m.items) ? m.items : []).map((item) =>
    `<a href="${val(item, 'url', '#')}" style="color: ${color}; text-decoration: none; margin-right: 20px;">${val(item, 'label', 'Link')}</a>`).join('');
  return `<nav style="background: ${val(m, 'backgroundColor', '#2c3e50')}; padding: 15px 20px; margin: 20px 0; border-radius: 4px;">${items}</nav>`;
}

const POPUP_SCRIPT = `<script>(function () {
  function hideAll() { document.querySelectorAll('.code-screenshot-popup').forEach(function (p) { p.style.display = 'none'; }); }
  document.querySelectorAll('area[data-popup]').forEach(function (area) {
    area.addEventListener('click', function (event) {
      event.preventDefault(); hideAll();
      var popup = document.getElementById(area.getAttribute('data-popup'));
      if (!popup) return;
      popup.style.display = 'block';
      popup.style.left = (event.pageX + 10) + 'px';
      popup.style.top = (event.pageY + 10) + 'px';
    });
  });
  document.addEventListener('click', function (event) {
    var t = event.target;
    if (t.closest && (t.closest('.code-screenshot-popup') || t.closest('area'))) return;
    hideAll();
  });
})();<\/script>`;

function codeScreenshot(m) {
  const id = val(m, 'id', 'code-screenshot');
  const title = val(m, 'title', 'Code Screenshot');
  const description = val(m, 'description', '');
  const img = val(m, 'imageUrl', '');
  const spots = Array.isArray(m.hotspots) ? m.hotspots : [];
  let html = `<div class="module-code-screenshot" style="margin: 40px 0;"><div style="max-width: ${val(m, 'imageWidth', '800')}px; margin: 20px auto; position: relative;">`;
  if (title) html += `<h3 style="text-align: center;">${title}</h3>`;
  if (description) html += `<p style="text-align: center;">${description}</p>`;
  if (img) {
    html += `<div style="position: relative; display: inline-block; width: 100%;"><img src="${img}" usemap="#map-${id}" alt="${title}" style="width: 100%; border: 1px solid #ddd; border-radius: 8px; box-shadow: 0 2px 8px rgba(0,0,0,0.1);">`;
    if (spots.length) {
      html += `<map name="map-${id}">` + spots.map((h, n) =>
        `<area shape="${val(h, 'shape', 'rect')}" coords="${val(h, 'coords', '')}" data-popup="popup-${id}-${n}" alt="${val(h, 'title', 'Hotspot')}" style="cursor: pointer;">`).join('') + '</map>';
    }
    html += '</div>';
  } else {
    html += '<div style="height: 400px; background: #f5f5f5; border: 2px dashed #ddd; border-radius: 8px; display: flex; align-items: center; justify-content: center; color: #999;">No image set</div>';
  }
  spots.forEach((h, n) => {
    const pid = `popup-${id}-${n}`;
    const code = val(h, 'code', '');
    html += `<div id="${pid}" class="code-screenshot-popup" style="display: none; position: absolute; background: white; border: 2px solid #007bff; border-radius: 8px; padding: 15px; max-width: 400px; z-index: 1000; box-shadow: 0 4px 16px rgba(0,0,0,0.2);">` +
      `<div style="display: flex; justify-content: space-between; align-items: center; gap: 10px;"><h4 style="margin: 0;">${val(h, 'title', 'Info')}</h4>` +
      `<button type="button" aria-label="Close" onclick="document.getElementById('${pid}').style.display='none'" style="width: 22px; height: 22px; border: 0; border-radius: 50%; background: #e9ecef; cursor: pointer;"></button></div>` +
      `<p>${val(h, 'explanation', '')}</p>` +
      (code ? `<pre style="background: #f5f5f5; padding: 10px; border-radius: 4px; font-size: 13px; overflow-x: auto;"><code>${code}</code></pre>` : '') + '</div>';
  });
  if (spots.length && img) html += '<p style="text-align: center; font-size: 13px; color: #666;"> Click highlighted areas for details</p>';
  return html + '</div>' + POPUP_SCRIPT + '</div>';
}

function form(m) {
  const action = val(m, 'action', '');
  const cls = truthy(m.layoutClass) ? ' ' + String(m.layoutClass).trim() : '';
  let html = `<div class="module-form${cls.trim() ? cls : ''}" style="margin: 20px 0;"><form action="${action}" method="${val(m, 'method', 'POST')}" onsubmit="if (!this.getAttribute('action')) { event.preventDefault(); alert('Form action URL not set!'); return false; }" style="max-width: 600px; padding: 30px; background: white; border: 1px solid #ddd; border-radius: 8px;">`;
  if (!action) {
    html += '<div style="background: #fff3cd; border: 2px dashed #ffc107; border-radius: 6px; padding: 15px; margin-bottom: 20px;"><strong> Form action URL not configured</strong><p style="margin: 5px 0 0;">This form needs a server endpoint to receive submissions.</p></div>';
  }
  (Array.isArray(m.fields) ? m.fields : []).forEach((f) => {
    const required = truthy(f.required);
    const label = val(f, 'label', '');
    const common = ` name="${val(f, 'name', '')}" placeholder="${val(f, 'placeholder', '')}"${required ? ' required' : ''} style="width: 100%; padding: 12px; border: 1px solid #ddd; border-radius: 4px; font-size: 14px; box-sizing: border-box;`;
    html += '<div style="margin-bottom: 15px;">';
    if (label) html += `<label style="display: block; font-weight: bold; margin-bottom: 5px;">${label}${required ? ' *' : ''}</label>`;
    html += val(f, 'type', 'text') === 'textarea'
      ? `<textarea${common} min-height: 100px; resize: vertical;"></textarea>`
      : `<input type="${val(f, 'type', 'text')}"${common}">`;
    html += '</div>';
  });
  html += `<button type="submit" style="width: 100%; padding: 12px; background: #007bff; color: white; border: none; border-radius: 6px; font-size: 16px; font-weight: bold; cursor: pointer;">${val(m, 'submitText', 'Submit')}</button>`;
  return html + '</form></div>';
}

const RENDERERS = { text, button, link, image, row, navigation, 'code-screenshot': codeScreenshot, form };

export function renderModule(module) {
  const m = module && typeof module === 'object' ? module : {};
  const type = val(m, 'type', 'text');
  const render = RENDERERS[type];
  return render ? render(m) : `<div style="margin: 20px 0;">[${type} module]</div>`;
}

export function isGlobal(m) {
  return Boolean(m) && (m.showOnAllPages === true || m.showOnAllPages === 1);
}

// A page's modules in the site export: its own, then the global ones it lacks, by order.
export function modulesWithGlobals(pages, pageId) {
  const idOf = (m) => (m && 'id' in m ? JSON.stringify(m.id) : undefined);
  const globals = [];
  Object.values(pages).forEach((page) => ((page && page.modules) || []).forEach((m) => {
    if (isGlobal(m) && !globals.some((g) => idOf(g) === idOf(m))) globals.push(m);
  }));
  const list = (((pages[pageId] || {}).modules) || []).slice();
  globals.forEach((g) => { if (!list.some((m) => idOf(m) === idOf(g))) list.push(g); });
  const order = (m) => (typeof m.order === 'number' ? m.order : 0);
  return list.map((m, i) => ({ m, i })).sort((a, b) => (order(a.m) - order(b.m)) || (a.i - b.i)).map((x) => x.m);
}

export function renderPageDocument(page, modules, baseHref) {
  const body = modules.map((m) => '        ' + renderModule(m)).join('\n');
  return `<!DOCTYPE html>
<html lang="en">
<head>
    <meta charset="UTF-8">
    <meta name="viewport" content="width=device-width, initial-scale=1.0">
    ${baseHref ? `<base href="${baseHref}">` : ''}
    <title>${val(page, 'title', 'Page')}</title>
    <meta name="description" content="${val(page, 'description', '')}">
    <link rel="stylesheet" href="css/modules-styles.css">
    <style>
        body { margin: 0; font-family: system-ui, -apple-system, sans-serif; }
        .module-container { max-width: 1200px; margin: 0 auto; padding: 20px; }
    </style>
</head>
<body>
    <div class="module-container">
${body}
    </div>
</body>
</html>`;
}
