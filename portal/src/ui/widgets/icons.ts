// The icon artwork: line drawings in a 24 × 24 box, stroked in the current text colour. Each entry is the
// inner markup of an <svg>; these are fixed strings of this module, never built from outside input, so
// they may be set as markup.

const DOC = '<path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z"/><path d="M14 3v5h5"/>';
const FOLDER = '<path d="M3 7a2 2 0 0 1 2-2h4.2l2 2H19a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>';
const LENS = '<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.3 15.3l5.2 5.2"/>';
const dot = (cx: number, cy: number, r = 1.2) => `<circle cx="${cx}" cy="${cy}" r="${r}"/>`;

/** The file-type icons, also needed as markup text (file tree, HTML export). */
export const ICON_PATHS = {
  file: DOC,
  folder: FOLDER,
  folderOpen:
    '<path d="M3.5 17V7a2 2 0 0 1 2-2h3.7l2 2H17a2 2 0 0 1 2 2v1.5"/>' +
    '<path d="M3.5 17l2.3-5.7A2 2 0 0 1 7.7 10H20.5a1 1 0 0 1 .9 1.4l-2.5 6.4a2 2 0 0 1-1.9 1.2H5.5a2 2 0 0 1-2-2z"/>',
  image: '<rect x="3" y="4" width="18" height="16" rx="2"/><circle cx="8.5" cy="9.5" r="1.7"/><path d="M20.5 15.5l-5-5L6 20"/>',
  video: '<rect x="2.5" y="6" width="13.5" height="12" rx="2"/><path d="M16 10.2l5.5-3.2v10l-5.5-3.2z"/>',
  audio: '<path d="M9 17.5V6.2l11-2.2v11.5"/><circle cx="6.5" cy="17.5" r="2.5"/><circle cx="17.5" cy="15.5" r="2.5"/>',
  archive: DOC + '<path d="M10 5.5h1.5M10 8.5h1.5M10 11.5h1.5"/><rect x="9.2" y="14" width="3.2" height="4" rx="1"/>',
  code: '<path d="M8 7l-5 5 5 5"/><path d="M16 7l5 5-5 5"/><path d="M13.6 4.5l-3.2 15"/>',
  markdown: '<rect x="2.5" y="5" width="19" height="14" rx="2"/><path d="M6 15V9l3 3.2L12 9v6"/><path d="M16.5 9v6M14.5 13l2 2 2-2"/>',
  pdf: DOC + '<path d="M8.5 12.5h7M8.5 15.5h7M8.5 18.2h4"/>',
  word: DOC + '<path d="M8 12l1.6 6 2.4-4.3 2.4 4.3L16 12"/>',
  excel: DOC + '<path d="M9 12l6 6M15 12l-6 6"/>',
  ppt: DOC + '<circle cx="12" cy="15" r="3.2"/><path d="M12 11.8V15h3.2"/>',
  json:
    '<path d="M8.5 4H8a2 2 0 0 0-2 2v3.6L4 12l2 2.4V18a2 2 0 0 0 2 2h.5"/>' +
    '<path d="M15.5 4h.5a2 2 0 0 1 2 2v3.6l2 2.4-2 2.4V18a2 2 0 0 1-2 2h-.5"/>',
} as const;

export type FileIconName = keyof typeof ICON_PATHS;

const ROTATE = '<path d="M20 12a8 8 0 1 1-2.4-5.7"/><path d="M20 4v4.5h-4.5"/>';

/** Every named icon of `Icon`, in the order of the set. */
export const ICONS = {
  home: '<path d="M3 11l9-7.5 9 7.5"/><path d="M5.5 9.5V20h4.5v-6h4v6h4.5V9.5"/>',
  server:
    '<rect x="3" y="4" width="18" height="7" rx="2"/><rect x="3" y="13" width="18" height="7" rx="2"/>' +
    '<path d="M7 7.5h.01M7 16.5h.01M11 7.5h6M11 16.5h6"/>',
  group:
    '<circle cx="9" cy="8" r="3.5"/><path d="M2.5 20a6.5 6.5 0 0 1 13 0"/>' +
    '<path d="M15.5 4.7a3.5 3.5 0 0 1 0 6.6"/><path d="M18 14.3a6.5 6.5 0 0 1 3.5 5.7"/>',
  chat: '<path d="M20.5 12a8.5 8.5 0 0 1-12.4 7.6L3.5 20.5l1-4.3A8.5 8.5 0 1 1 20.5 12z"/><path d="M8.5 12h.01M12 12h.01M15.5 12h.01"/>',
  ...ICON_PATHS,
  settings:
    '<path d="M10.6 4.9L10.9 2.8h2.2l.3 2.1A7.2 7.2 0 0 1 16 6l1.8-1.3 1.5 1.5L18 8a7.2 7.2 0 0 1 1.1 2.6l2.1.3v2.2l-2.1.3A7.2 7.2 0 0 1 18 16l1.3 1.8-1.5 1.5L16 18a7.2 7.2 0 0 1-2.6 1.1l-.3 2.1h-2.2l-.3-2.1A7.2 7.2 0 0 1 8 18l-1.8 1.3-1.5-1.5L6 16a7.2 7.2 0 0 1-1.1-2.6l-2.1-.3v-2.2l2.1-.3A7.2 7.2 0 0 1 6 8L4.7 6.2l1.5-1.5L8 6a7.2 7.2 0 0 1 2.6-1.1z"/>' +
    '<circle cx="12" cy="12" r="3"/>',
  user: '<circle cx="12" cy="8" r="4"/><path d="M4 21a8 8 0 0 1 16 0"/>',
  bell: '<path d="M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 2h-15z"/><path d="M10 21a2.2 2.2 0 0 0 4 0"/>',
  terminal: '<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M7 9.5l3 2.5-3 2.5M12.5 15H17"/>',
  git:
    '<circle cx="6" cy="5.5" r="2.2"/><circle cx="6" cy="18.5" r="2.2"/><circle cx="18" cy="7.5" r="2.2"/>' +
    '<path d="M6 7.7v8.6"/><path d="M18 9.7c0 4.3-4 5.3-8 5.3-2 0-3.4.5-4 1.3"/>',
  flow:
    '<rect x="3" y="3" width="6.5" height="6.5" rx="1.5"/><rect x="14.5" y="14.5" width="6.5" height="6.5" rx="1.5"/>' +
    '<rect x="3" y="14.5" width="6.5" height="6.5" rx="1.5"/><path d="M9.5 6.3h5.3a3 3 0 0 1 3 3v5.2M6.3 9.5v5"/>',
  play: '<path d="M7 4.8v14.4a.8.8 0 0 0 1.2.7l11.3-7.2a.8.8 0 0 0 0-1.4L8.2 4.1A.8.8 0 0 0 7 4.8z"/>',
  info: '<circle cx="12" cy="12" r="9"/><path d="M12 11v5.5M12 7.8h.01"/>',
  plus: '<path d="M12 5v14M5 12h14"/>',
  edit: '<path d="M4 20h4L19.2 8.8a2.8 2.8 0 0 0-4-4L4 16z"/><path d="M13.5 6.5l4 4"/>',
  trash:
    '<path d="M4 7h16M9.5 3.5h5"/><path d="M6 7l1 12.6A1.6 1.6 0 0 0 8.6 21h6.8a1.6 1.6 0 0 0 1.6-1.4L18 7"/>' +
    '<path d="M10 11v6M14 11v6"/>',
  send: '<path d="M21 3L10.5 13.5"/><path d="M21 3l-6.5 18-4-7.5-7.5-4z"/>',
  stop: '<rect x="6" y="6" width="12" height="12" rx="2"/>',
  more: dot(5, 12) + dot(12, 12) + dot(19, 12),
  menu: '<path d="M4 6.5h16M4 12h16M4 17.5h16"/>',
  lock: '<rect x="5" y="10.5" width="14" height="10" rx="2"/><path d="M8 10.5V7.5a4 4 0 0 1 8 0v3M12 14.5v2.5"/>',
  search: LENS,
  filePlus: DOC + '<path d="M12 11.5v6M9 14.5h6"/>',
  folderPlus: FOLDER + '<path d="M12 10v6M9 13h6"/>',
  refresh: '<path d="M19.5 10A8 8 0 0 0 5 7.5M4.5 14A8 8 0 0 0 19 16.5"/><path d="M4.5 3.5V8H9M19.5 20.5V16H15"/>',
  close: '<path d="M6 6l12 12M18 6L6 18"/>',
  chevronRight: '<path d="M9 5l7 7-7 7"/>',
  chevronDown: '<path d="M5 9l7 7 7-7"/>',
  cpu:
    '<rect x="6" y="6" width="12" height="12" rx="1.5"/><rect x="9.5" y="9.5" width="5" height="5" rx=".5"/>' +
    '<path d="M9.5 2.5V6M14.5 2.5V6M9.5 18v3.5M14.5 18v3.5M2.5 9.5H6M2.5 14.5H6M18 9.5h3.5M18 14.5h3.5"/>',
  memory:
    '<rect x="2.5" y="6.5" width="19" height="9.5" rx="1.5"/><path d="M6.5 9.5v3M10.5 9.5v3M14.5 9.5v3M18 9.5v3"/>' +
    '<path d="M5 16v3M9 16v3M15 16v3M19 16v3"/>',
  storage:
    '<ellipse cx="12" cy="6" rx="8" ry="3"/><path d="M4 6v12c0 1.7 3.6 3 8 3s8-1.3 8-3V6"/>' +
    '<path d="M4 12c0 1.7 3.6 3 8 3s8-1.3 8-3"/>',
  network:
    '<circle cx="12" cy="5" r="2.5"/><circle cx="5" cy="19" r="2.5"/><circle cx="19" cy="19" r="2.5"/>' +
    '<path d="M12 7.5v5M12 12.5l-5.3 4.6M12 12.5l5.3 4.6"/>',
  activity: '<path d="M3 12h4l3-8 4 16 3-8h4"/>',
  clock: '<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3.5 2"/>',
  tag: '<path d="M3 12.2V4.5A1.5 1.5 0 0 1 4.5 3h7.7l8.6 8.6a1.5 1.5 0 0 1 0 2.1l-7.1 7.1a1.5 1.5 0 0 1-2.1 0z"/>' + dot(8, 8, 1.5),
  layers: '<path d="M12 3l9 4.8-9 4.8-9-4.8z"/><path d="M3 12.2l9 4.8 9-4.8"/><path d="M3 16.4l9 4.8 9-4.8"/>',
  logout: '<path d="M10 4H6a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h4"/><path d="M15 8l4 4-4 4M19 12H9"/>',
  globe:
    '<circle cx="12" cy="12" r="9"/><path d="M3 12h18"/>' +
    '<path d="M12 3c2.4 2.5 3.7 5.5 3.7 9s-1.3 6.5-3.7 9c-2.4-2.5-3.7-5.5-3.7-9S9.6 5.5 12 3z"/>',
  sun:
    '<circle cx="12" cy="12" r="4"/>' +
    '<path d="M12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4"/>',
  moon: '<path d="M20 14.5A8.5 8.5 0 1 1 9.5 4a7 7 0 0 0 10.5 10.5z"/>',
  pin: '<path d="M9 3.5h6l-1 5.5 3.5 3.5v2h-11v-2L10 9z"/><path d="M12 14.5V21"/>',
  robot:
    '<rect x="4" y="8" width="16" height="12" rx="3"/><path d="M12 4.5V8"/>' + dot(12, 3.5, 1) +
    '<path d="M9 13v1.5M15 13v1.5M2 12.5v3.5M22 12.5v3.5"/>',
  undo: '<path d="M9 14L4 9l5-5"/><path d="M4 9h10.5a5.5 5.5 0 0 1 0 11H11"/>',
  redo: '<path d="M15 14l5-5-5-5"/><path d="M20 9H9.5a5.5 5.5 0 0 0 0 11H13"/>',
  save: '<path d="M5 3h11l5 5v11a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z"/><path d="M7.5 3v5h8V3M7 21v-7h10v7"/>',
  download: '<path d="M12 4v11M7 10l5 5 5-5"/><path d="M4.5 19.5h15"/>',
  upload: '<path d="M12 15V4M7 9l5-5 5 5"/><path d="M4.5 19.5h15"/>',
  paperclip:
    '<path d="M20 11.5l-8.2 8.2a5 5 0 0 1-7.1-7.1l8.5-8.5a3.4 3.4 0 0 1 4.8 4.8l-8.4 8.4a1.7 1.7 0 0 1-2.4-2.4l7.7-7.7"/>',
  list: '<path d="M9 6h11M9 12h11M9 18h11"/>' + dot(4.5, 6, 1) + dot(4.5, 12, 1) + dot(4.5, 18, 1),
  check: '<path d="M4.5 12.5l5 5L20 7"/>',
  copy: '<rect x="8.5" y="8.5" width="12.5" height="12.5" rx="2"/><path d="M15.5 8.5V5a2 2 0 0 0-2-2H5a2 2 0 0 0-2 2v8.5a2 2 0 0 0 2 2h3.5"/>',
  switch: '<path d="M4 8h15M15 4l4 4-4 4"/><path d="M20 16H5M9 12l-4 4 4 4"/>',
  question: '<circle cx="12" cy="12" r="9"/><path d="M9.5 9.5a2.5 2.5 0 1 1 3.6 2.2c-.7.4-1.1 1-1.1 1.8v.5M12 17h.01"/>',
  expand: '<path d="M14 4h6v6M10 20H4v-6M20 4l-6.5 6.5M4 20l6.5-6.5"/>',
  collapse: '<path d="M4 14h6v6M20 10h-6V4M10 14l-6.5 6.5M14 10l6.5-6.5"/>',
  shield: '<path d="M12 3l8 3v6c0 4.5-3.4 8-8 9.5C7.4 20 4 16.5 4 12V6z"/><path d="M8.8 12l2.2 2.2 4.2-4.4"/>',
  zoomIn: LENS + '<path d="M10.5 8v5M8 10.5h5"/>',
  zoomOut: LENS + '<path d="M8 10.5h5"/>',
  rotateLeft: '<path d="M4 12a8 8 0 1 0 2.4-5.7"/><path d="M4 4v4.5h4.5"/>',
  rotateRight: ROTATE,
  diffInline: '<rect x="4" y="3" width="16" height="18" rx="2"/><path d="M8 8.5h4M10 6.5v4M8 15.5h4M14.5 8.5h2M14.5 15.5h2"/>',
  diffSplit: '<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M12 4v16M6 9h3M6 13h3M15 9h3M15 13h3M6 17h2M15 17h2"/>',
} as const;

export type IconName = keyof typeof ICONS;

export function isIconName(name: string): name is IconName {
  return Object.prototype.hasOwnProperty.call(ICONS, name);
}

/** The stroke attributes every icon shares. */
export const ICON_STROKE = {
  stroke: 'currentColor',
  strokeWidth: 1.7,
  strokeLinecap: 'round',
  strokeLinejoin: 'round',
} as const;

export interface IconSvgOptions {
  size?: number;
  fill?: string;
  fillOpacity?: number;
  color?: string;
}

const attr = (v: string | number) =>
  String(v).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

/** A file-type icon as SVG markup text; the empty text for a name that is not a file-type icon. */
export function iconSvg(name: string, options: IconSvgOptions = {}): string {
  if (!Object.prototype.hasOwnProperty.call(ICON_PATHS, name)) return '';
  const { size = 16, fill = 'none', fillOpacity, color } = options;
  const extra =
    (fillOpacity !== undefined ? ` fill-opacity="${attr(fillOpacity)}"` : '') +
    (color !== undefined ? ` color="${attr(color)}"` : '');
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${attr(size)}" height="${attr(size)}" viewBox="0 0 24 24"` +
    ` fill="${attr(fill)}" stroke="currentColor" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round"` +
    `${extra} aria-hidden="true">${ICON_PATHS[name as FileIconName]}</svg>`
  );
}
