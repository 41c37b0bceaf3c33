// The image editor's state and its arithmetic: crop box in fractions of the rotated image, output size in
// pixels, colour filters in percent.

export interface Crop {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface ImageFilters {
  brightness: number;
  contrast: number;
  saturate: number;
  grayscale: number;
}

export interface ImageEditState {
  rotation: 0 | 90 | 180 | 270;
  crop: Crop;
  outSize: { w: number; h: number } | null;
  filters: ImageFilters;
}

export const MIN_CROP = 0.05;
export const MAX_SIDE = 8_000;
export const MAX_RESULT_BYTES = 10 * 1024 * 1024;
export const ENCODE_QUALITY = 0.92;

export const FILTER_RANGES: Readonly<Record<keyof ImageFilters, [number, number]>> = {
  brightness: [20, 200],
  contrast: [20, 200],
  saturate: [0, 200],
  grayscale: [0, 100],
};

export const START_STATE: ImageEditState = {
  rotation: 0,
  crop: { x: 0, y: 0, w: 1, h: 1 },
  outSize: null,
  filters: { brightness: 100, contrast: 100, saturate: 100, grayscale: 0 },
};

export function sameEditState(a: ImageEditState, b: ImageEditState): boolean {
  return (
    a.rotation === b.rotation &&
    a.crop.x === b.crop.x && a.crop.y === b.crop.y && a.crop.w === b.crop.w && a.crop.h === b.crop.h &&
    (a.outSize === b.outSize || (!!a.outSize && !!b.outSize && a.outSize.w === b.outSize.w && a.outSize.h === b.outSize.h)) &&
    a.filters.brightness === b.filters.brightness && a.filters.contrast === b.filters.contrast &&
    a.filters.saturate === b.filters.saturate && a.filters.grayscale === b.filters.grayscale
  );
}

export function outputType(name: string): string {
  const ext = /\.([^.]+)$/.exec(name)?.[1]?.toLowerCase() ?? '';
  if (ext === 'jpg' || ext === 'jpeg') return 'image/jpeg';
  if (ext === 'webp') return 'image/webp';
  return 'image/png';
}

export function rotate(rotation: number, by: 90 | -90): ImageEditState['rotation'] {
  return ((((rotation + by) % 360) + 360) % 360) as ImageEditState['rotation'];
}

export function rotatedSize(w: number, h: number, rotation: number): { w: number; h: number } {
  return rotation % 180 === 0 ? { w, h } : { w: h, h: w };
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
// Halves round up, as the size fields show them.
const round = (v: number) => Math.floor(v + 0.5);

export type CropHandle = 'move' | 'nw' | 'ne' | 'sw' | 'se';

/** The crop box dragged by (dx, dy), in fractions of the displayed image. */
export function dragCrop(start: Crop, handle: CropHandle, dx: number, dy: number): Crop {
  if (handle === 'move') {
    return { ...start, x: clamp(start.x + dx, 0, 1 - start.w), y: clamp(start.y + dy, 0, 1 - start.h) };
  }
  let left = start.x;
  let top = start.y;
  let right = start.x + start.w;
  let bottom = start.y + start.h;
  if (handle === 'nw' || handle === 'sw') left = clamp(left + dx, 0, right - MIN_CROP);
  else right = clamp(right + dx, left + MIN_CROP, 1);
  if (handle === 'nw' || handle === 'ne') top = clamp(top + dy, 0, bottom - MIN_CROP);
  else bottom = clamp(bottom + dy, top + MIN_CROP, 1);
  return { x: left, y: top, w: right - left, h: bottom - top };
}

/** The crop box in pixels of the rotated image (W × H), kept inside it. */
export function cropPixels(crop: Crop, W: number, H: number) {
  const x = Math.min(round(crop.x * W), W - 1);
  const y = Math.min(round(crop.y * H), H - 1);
  const w = Math.min(Math.max(1, round(crop.w * W)), W - x);
  const h = Math.min(Math.max(1, round(crop.h * H)), H - y);
  return { x, y, w, h };
}

const side = (v: number) => clamp(round(v), 1, MAX_SIDE);

/** A typed width (or height) and the other side that keeps the crop's proportions. */
export function sizeFromWidth(width: number, crop: { w: number; h: number }) {
  const w = side(width);
  return { w, h: side((w * crop.h) / crop.w) };
}
export function sizeFromHeight(height: number, crop: { w: number; h: number }) {
  const h = side(height);
  return { w: side((h * crop.w) / crop.h), h };
}

export function cssFilter(f: ImageFilters): string {
  return `brightness(${f.brightness}%) contrast(${f.contrast}%) saturate(${f.saturate}%) grayscale(${f.grayscale}%)`;
}

/** Bytes a Base64 text decodes to. */
export function base64Bytes(b64: string): number {
  const pad = b64.endsWith('==') ? 2 : b64.endsWith('=') ? 1 : 0;
  return Math.floor((b64.length * 3) / 4) - pad;
}

export type EncodeResult = { ok: true; base64: string; type: string } | { ok: false; error: 'canvas' | 'too_large' };

/** The type a data URL says its bytes have ("image/png" for "data:image/png;base64,..."). */
export function dataUrlType(url: string): string {
  const m = /^data:([^;,]*)/.exec(url);
  return (m?.[1] ?? '').toLowerCase();
}

const EXTENSIONS: Readonly<Record<string, string>> = { 'image/png': 'png', 'image/jpeg': 'jpg', 'image/webp': 'webp' };
const TYPE_NAMES: Readonly<Record<string, string>> = { 'image/png': 'PNG', 'image/jpeg': 'JPEG', 'image/webp': 'WebP' };

/** The file extension that names bytes of `type` truthfully. */
export function extensionFor(type: string): string {
  return EXTENSIONS[type] ?? 'png';
}

/** The name people know a type by: "WebP" for "image/webp". */
export function typeName(type: string): string {
  return TYPE_NAMES[type] ?? type;
}

/**
 * Draws the edit of `img` and encodes it in the file's type; JPEG gets a white ground under transparency.
 * An engine that cannot encode the type (WebKit has no WebP encoder) hands back PNG instead: `type` says
 * what the bytes really are, so that they are never written under a name that claims otherwise.
 */
export function encodeEdit(img: CanvasImageSource & { naturalWidth: number; naturalHeight: number }, state: ImageEditState, type: string): EncodeResult {
  const { w: W, h: H } = rotatedSize(img.naturalWidth, img.naturalHeight, state.rotation);
  const whole = document.createElement('canvas');
  whole.width = W;
  whole.height = H;
  const wctx = whole.getContext('2d');
  if (!wctx) return { ok: false, error: 'canvas' };
  wctx.translate(W / 2, H / 2);
  wctx.rotate((state.rotation * Math.PI) / 180);
  wctx.drawImage(img, -img.naturalWidth / 2, -img.naturalHeight / 2);
  const px = cropPixels(state.crop, W, H);
  const out = document.createElement('canvas');
  out.width = Math.max(1, state.outSize?.w ?? px.w);
  out.height = Math.max(1, state.outSize?.h ?? px.h);
  const ctx = out.getContext('2d');
  if (!ctx) return { ok: false, error: 'canvas' };
  if (type === 'image/jpeg') {
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, out.width, out.height);
  }
  ctx.filter = cssFilter(state.filters);
  ctx.drawImage(whole, px.x, px.y, px.w, px.h, 0, 0, out.width, out.height);
  const url = out.toDataURL(type, ENCODE_QUALITY);
  const comma = url.indexOf(',');
  const produced = dataUrlType(url);
  if (comma < 0 || url === 'data:,' || !produced.startsWith('image/')) return { ok: false, error: 'canvas' };
  const base64 = url.slice(comma + 1);
  if (base64Bytes(base64) > MAX_RESULT_BYTES) return { ok: false, error: 'too_large' };
  return { ok: true, base64, type: produced };
}
