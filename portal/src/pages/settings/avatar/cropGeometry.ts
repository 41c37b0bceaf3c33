// Where the picked image sits under the crop window. The stage is a square of side S (CSS pixels); the
// image is scaled to cover it at zoom 1 and moved so that its focus point (fractions of its width and
// height) lies at the stage's centre. The focus is kept where the image still covers the whole stage,
// so no empty edge can ever show or end up in the avatar.

export const AVATAR_OUTPUT_SIZE = 256;
export const AVATAR_ZOOM_MIN = 1;
export const AVATAR_ZOOM_MAX = 3;
export const AVATAR_ZOOM_STEP = 0.01;
export const AVATAR_JPEG_QUALITY = 0.86;
export const DISPLAY_JPEG_QUALITY = 0.92;
export const DEFAULT_STAGE_SIZE = 240;

export interface Focus {
  fx: number;
  fy: number;
}

export interface CropGeometry {
  /** Displayed size of the image on the stage. */
  w: number;
  h: number;
  /** The focus may range over [mx, 1 − mx] × [my, 1 − my]. */
  mx: number;
  my: number;
  /** The focus actually used: the requested one clamped into the bounds. */
  focus: Focus;
  /** Top-left corner of the displayed image in stage pixels. */
  ox: number;
  oy: number;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** `imageW` × `imageH` natural pixels on a stage of side `stage` at zoom `zoom`, centred on `focus`. */
export function cropGeometry(imageW: number, imageH: number, stage: number, zoom: number, focus: Focus): CropGeometry {
  const k = Math.max(stage / imageW, stage / imageH) * zoom;
  const w = imageW * k;
  const h = imageH * k;
  const mx = Math.min(0.5, stage / (2 * w));
  const my = Math.min(0.5, stage / (2 * h));
  const clamped = { fx: clamp(focus.fx, mx, 1 - mx), fy: clamp(focus.fy, my, 1 - my) };
  return { w, h, mx, my, focus: clamped, ox: stage / 2 - clamped.fx * w, oy: stage / 2 - clamped.fy * h };
}

/** The focus after dragging by (dx, dy) pixels from `start`: the image follows the pointer. */
export function draggedFocus(start: Focus, dx: number, dy: number, g: Pick<CropGeometry, 'w' | 'h' | 'mx' | 'my'>): Focus {
  return { fx: clamp(start.fx - dx / g.w, g.mx, 1 - g.mx), fy: clamp(start.fy - dy / g.h, g.my, 1 - g.my) };
}

/** Where the image is drawn on the output canvas so that the output holds exactly the stage's square. */
export function outputPlacement(g: CropGeometry, stage: number, size = AVATAR_OUTPUT_SIZE) {
  const b = size / stage;
  return { x: g.ox * b, y: g.oy * b, w: g.w * b, h: g.h * b };
}
