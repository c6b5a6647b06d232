// What each module type starts with and which properties its panel shows.

export const PALETTE = [
  ['text', 'Text', 'Paragraphs and headings'],
  ['button', 'Button', 'A call to action'],
  ['link', 'Link', 'A plain text link'],
  ['image', 'Image', 'A picture with caption'],
  ['row', 'Row', 'Columns side by side'],
  ['code-screenshot', 'Code screenshot', 'Image with hotspots'],
  ['navigation', 'Navigation', 'A bar of page links'],
  ['form', 'Form', 'Fields and a submit button'],
];

export const LABELS = Object.fromEntries(PALETTE.map(([type, label]) => [type, label]));

const DEFAULTS = {
  text: () => ({ content: '<h2>A heading</h2><p>Write your text here.</p>', fontSize: '16px', textAlign: 'left' }),
  button: () => ({ text: 'Get started', url: '#', style: 'primary' }),
  link: () => ({ text: 'Read more', url: '#', target: '_self', textColor: '#007bff', underline: true }),
  image: () => ({ src: '', caption: '' }),
  row: () => ({ children: [] }),
  'code-screenshot': () => ({ title: 'Code Screenshot', description: '', imageUrl: '', imageWidth: 800, hotspots: [] }),
  navigation: () => ({ items: [{ label: 'Home', url: 'index.html' }], backgroundColor: '#2c3e50', textColor: '#ffffff' }),
  form: () => ({
    fields: [{ label: 'Email', name: 'email', type: 'email', placeholder: 'you@example.com', required: true }],
    action: '', method: 'POST', submitText: 'Submit',
  }),
};

let counter = 0;
export function newId(type) {
  counter += 1;
  return `${type}-${Date.now().toString(36)}${counter}`;
}

export function newModule(type) {
  return { type, id: newId(type), order: 0, showOnAllPages: false, layoutClass: '', ...DEFAULTS[type]() };
}

// [member, label, kind, options]; kinds: text, textarea, select, color, checkbox, number, image.
export const FIELDS = {
  text: [
    ['content', 'Content (HTML)', 'textarea'],
    ['fontSize', 'Font size', 'text'],
    ['textAlign', 'Alignment', 'select', ['left', 'center', 'right', 'justify']],
  ],
  button: [
    ['text', 'Label', 'text'],
    ['url', 'Address', 'text'],
    ['style', 'Style', 'select', [['primary', 'Primary (blue)'], ['secondary', 'Secondary (green)']]],
  ],
  link: [
    ['text', 'Label', 'text'],
    ['url', 'Address', 'text'],
    ['target', 'Opens in', 'select', [['_self', 'The same tab'], ['_blank', 'A new tab']]],
    ['textColor', 'Colour', 'color'],
    ['underline', 'Underlined', 'checkbox'],
  ],
  image: [
    ['src', 'Image address', 'image'],
    ['caption', 'Caption', 'text'],
  ],
  row: [],
  'code-screenshot': [
    ['title', 'Title', 'text'],
    ['description', 'Description', 'textarea'],
    ['imageUrl', 'Screenshot address', 'image'],
    ['imageWidth', 'Width in pixels', 'number'],
  ],
  navigation: [
    ['backgroundColor', 'Background', 'color'],
    ['textColor', 'Link colour', 'color'],
  ],
  form: [
    ['action', 'Send to (address)', 'text'],
    ['method', 'Method', 'select', ['POST', 'GET']],
    ['submitText', 'Button label', 'text'],
  ],
};

// Lists edited item by item: [member, heading, item fields, new item].
export const LISTS = {
  navigation: ['items', 'Links', [['label', 'Label', 'text'], ['url', 'Address', 'text']], () => ({ label: 'Page', url: '#' })],
  form: ['fields', 'Fields', [
    ['label', 'Label', 'text'],
    ['name', 'Name', 'text'],
    ['type', 'Type', 'select', ['text', 'email', 'tel', 'number', 'date', 'url', 'textarea']],
    ['placeholder', 'Placeholder', 'text'],
    ['required', 'Required', 'checkbox'],
  ], () => ({ label: 'Field', name: 'field', type: 'text', placeholder: '', required: false })],
  'code-screenshot': ['hotspots', 'Hotspots', [
    ['title', 'Title', 'text'],
    ['shape', 'Shape', 'select', ['rect', 'circle', 'poly']],
    ['coords', 'Coordinates', 'text'],
    ['explanation', 'Explanation (HTML)', 'textarea'],
    ['code', 'Code', 'textarea'],
  ], () => ({ title: 'Hotspot', shape: 'rect', coords: '0,0,100,100', explanation: '', code: '' })],
};

// Types whose outer element takes the layout class in the export.
export const TAKES_LAYOUT = ['text', 'button', 'link', 'image', 'form'];

// One line that tells modules apart in the canvas.
export function summary(m) {
  const strip = (html) => String(html || '').replace(/<[^>]*>/g, ' ').replace(/\s+/g, ' ').trim();
  switch (m.type) {
    case 'text': return strip(m.content) || 'Empty text';
    case 'button': case 'link': return `${m.text || ''} → ${m.url || '#'}`;
    case 'image': return m.src ? (m.caption || m.src) : 'No image chosen yet';
    case 'row': return `${(m.children || []).length} column(s)`;
    case 'code-screenshot': return `${m.title || ''} · ${(m.hotspots || []).length} hotspot(s)`;
    case 'navigation': return (m.items || []).map((i) => i.label).join(' · ') || 'No links';
    case 'form': return `${(m.fields || []).length} field(s) · ${m.action ? 'sends to ' + m.action : 'no address set'}`;
    default: return m.type;
  }
}
