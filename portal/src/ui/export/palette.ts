// Theme colours of exported documents, and which theme the page shows now.

export interface ExportPalette {
  bg: string;
  panel: string;
  panel2: string;
  text: string;
  muted: string;
  border: string;
  accent: string;
  kw: string;
  str: string;
  num: string;
  com: string;
}

export const DARK_PALETTE: ExportPalette = {
  bg: '#0b0f14', panel: '#11161d', panel2: '#1a212b', text: '#e6edf3', muted: '#8b949e', border: '#232b36',
  accent: '#4f8cff', kw: '#c586c0', str: '#ce9178', num: '#b5cea8', com: '#6a9955',
};

export const LIGHT_PALETTE: ExportPalette = {
  bg: '#f6f7fb', panel: '#ffffff', panel2: '#f3f4f6', text: '#1f2430', muted: '#6b7280', border: '#e5e7eb',
  accent: '#4f46e5', kw: '#a626a4', str: '#50a14f', num: '#986801', com: '#a0a1a7',
};

export const paletteFor = (dark: boolean): ExportPalette => (dark ? DARK_PALETTE : LIGHT_PALETTE);

/** The console's theme variables and the palette members they stand for. */
export const THEME_VARIABLES: ReadonlyArray<[string, keyof ExportPalette]> = [
  ['--cq-bg', 'bg'],
  ['--cq-panel', 'panel'],
  ['--cq-panel-2', 'panel2'],
  ['--cq-text', 'text'],
  ['--cq-muted', 'muted'],
  ['--cq-border', 'border'],
  ['--cq-accent', 'accent'],
];

function luminanceOf(colour: string): number | null {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 1;
  const ctx = canvas.getContext('2d');
  if (!ctx) return null;
  ctx.fillStyle = '#000';
  ctx.fillStyle = colour;
  ctx.fillRect(0, 0, 1, 1);
  const [r, g, b] = ctx.getImageData(0, 0, 1, 1).data;
  return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
}

/** Whether the page shows its dark theme: the root's class, else the brightness of its background. */
export function prefersDark(): boolean {
  if (typeof document === 'undefined') return false;
  const root = document.documentElement;
  if (root.classList.contains('dark')) return true;
  if (root.classList.contains('light')) return false;
  try {
    const bg =
      getComputedStyle(root).getPropertyValue('--cq-bg').trim() ||
      (document.body ? getComputedStyle(document.body).getPropertyValue('--cq-bg').trim() : '');
    if (bg) {
      const l = luminanceOf(bg);
      if (l !== null) return l < 0.5;
    }
  } catch {
    // No canvas: the system's preference decides.
  }
  return typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches;
}
