// Which icon and colour a file gets, and which image type a file name stands for.

export interface FileIcon {
  name: string;
  color: string;
}

const GROUPS: ReadonlyArray<readonly [icon: string, color: string, keys: string]> = [
  ['file', '#8b949e', 'text txt log'],
  ['excel', '#1a9c5b', 'excel xls xlsx csv'],
  ['word', '#2f6fed', 'word doc docx'],
  ['ppt', '#e07b39', 'powerpoint ppt pptx pptm'],
  ['pdf', '#e5484d', 'pdf'],
  ['archive', '#b45309', 'zip rar 7z tar gz'],
  [
    'code',
    '#64748b',
    'html css scss less js ts tsx jsx xml yml yaml py php go c cpp h java rs swift kt dart cs sql lua bash sh code',
  ],
  ['json', '#e07b39', 'json jsonp'],
  ['markdown', '#2f6fed', 'md markdown'],
  ['image', '#8b5cf6', 'image jpg jpeg png gif webp bmp svg ico'],
  ['audio', '#0891b2', 'audio mp3 wav wma m4a aac flac ogg oga opus'],
  ['video', '#d6409f', 'video mp4 avi mov wmv mkv flv webm m4v 3gp ogv mpeg mpg'],
];

/** Extensions and kind words (lower case) to their icon. */
export const FILE_ICONS: Readonly<Record<string, FileIcon>> = Object.fromEntries(
  GROUPS.flatMap(([name, color, keys]) => keys.split(' ').map((key) => [key, { name, color }])),
);

const PLAIN_FILE: FileIcon = { name: 'file', color: '#8b949e' };

export const IMAGE_MIME_TYPES: Readonly<Record<string, string>> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  jfif: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  bmp: 'image/bmp',
  svg: 'image/svg+xml',
  ico: 'image/x-icon',
  avif: 'image/avif',
  apng: 'image/apng',
};

/** The lower-cased text after the last dot, or the whole name without one ("Makefile", or a kind word). */
function extensionOf(name: string): string {
  const lower = name.toLowerCase();
  const dot = lower.lastIndexOf('.');
  return dot >= 0 ? lower.slice(dot + 1) : lower;
}

const own = (table: object, key: string) => Object.prototype.hasOwnProperty.call(table, key);

export function fileIconFor(name: string): FileIcon {
  const ext = extensionOf(name);
  return own(FILE_ICONS, ext) ? FILE_ICONS[ext] : PLAIN_FILE;
}

export function imageMimeFor(name: string): string | null {
  const ext = extensionOf(name);
  return own(IMAGE_MIME_TYPES, ext) ? IMAGE_MIME_TYPES[ext] : null;
}
