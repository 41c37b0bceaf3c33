// The zoom arithmetic of the image and PDF viewers, kept apart so it can be checked as numbers.

export const IMAGE_ZOOM_MIN = 0.02;
export const IMAGE_ZOOM_MAX = 16;
export const IMAGE_ZOOM_STEP = 1.25;
export const PDF_ZOOM_MIN = 0.25;
export const PDF_ZOOM_MAX = 5;
export const PDF_ZOOM_STEP = 1.2;
export const PDF_TOP_PAD = 16;
export const PDF_FIT_MARGIN = 32;

export const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), hi);

export interface Point {
  x: number;
  y: number;
}

/** The offset that keeps the point under `anchor` (relative to the stage centre) in place. */
export function anchoredOffset(offset: Point, anchor: Point, oldZoom: number, newZoom: number): Point {
  const k = newZoom / oldZoom;
  return { x: anchor.x - (anchor.x - offset.x) * k, y: anchor.y - (anchor.y - offset.y) * k };
}

/** Fits the (rotated) image into the stage, never above natural size. */
export function fitZoom(stageW: number, stageH: number, w: number, h: number, rotation: number): number {
  if (w <= 0 || h <= 0 || stageW <= 0 || stageH <= 0) return 1;
  const quarter = Math.abs(Math.round(rotation / 90)) % 2 === 1;
  const [rw, rh] = quarter ? [h, w] : [w, h];
  return Math.min(stageW / rw, stageH / rh, 1);
}

/** A wheel event's zoom factor, limited to 0.5..2 per event. */
export function wheelZoomFactor(deltaY: number): number {
  return clamp(Math.exp(-deltaY * 0.0018), 0.5, 2);
}

/** The PDF's scroll top that keeps the content under `anchorY` (from the area's top) in place. */
export function pdfAnchoredScrollTop(scrollTop: number, anchorY: number, oldZoom: number, newZoom: number): number {
  const contentY = scrollTop + anchorY;
  return ((contentY - PDF_TOP_PAD) * newZoom) / oldZoom + PDF_TOP_PAD - anchorY;
}

/** The zoom that fits the rotated page width into the area. */
export function pdfFitWidthZoom(areaWidth: number, pageW: number, pageH: number, rotation: number): number {
  const quarter = Math.abs(Math.round(rotation / 90)) % 2 === 1;
  const width = quarter ? pageH : pageW;
  if (width <= 0) return 1;
  return clamp((areaWidth - PDF_FIT_MARGIN) / width, 0.05, 5);
}
