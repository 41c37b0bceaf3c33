// Decoding the picked file and encoding JPEGs through a canvas. Kept apart from the dialog so that the
// dialog's logic does not depend on a drawing context (which the unit test environment lacks).

import { AVATAR_JPEG_QUALITY, AVATAR_OUTPUT_SIZE, type CropGeometry, outputPlacement } from './cropGeometry';

/** The file's pixels upright: the orientation its own metadata records is applied while decoding. */
export function decodeAvatarFile(file: Blob): Promise<ImageBitmap> {
  // Inside a promise, so that a browser without the decoder rejects like an unreadable file would.
  return Promise.resolve().then(() => createImageBitmap(file, { imageOrientation: 'from-image' }));
}

function canvasOf(width: number, height: number): { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D } | null {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d');
  return ctx ? { canvas, ctx } : null;
}

/** The whole image at its natural size as a JPEG data URL; null without a drawing context. */
export function bitmapToJpegDataUrl(bitmap: ImageBitmap, quality: number): string | null {
  const target = canvasOf(bitmap.width, bitmap.height);
  if (!target) return null;
  // JPEG has no transparency: paint the white the avatar will have, so the stage shows what gets saved.
  target.ctx.fillStyle = '#fff';
  target.ctx.fillRect(0, 0, bitmap.width, bitmap.height);
  target.ctx.drawImage(bitmap, 0, 0);
  return target.canvas.toDataURL('image/jpeg', quality);
}

/** The square under the crop window as the avatar JPEG; transparent parts come out white. */
export function renderAvatar(bitmap: ImageBitmap, geometry: CropGeometry, stage: number): string {
  const target = canvasOf(AVATAR_OUTPUT_SIZE, AVATAR_OUTPUT_SIZE);
  if (!target) throw new Error('no 2D drawing context');
  const { ctx, canvas } = target;
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, AVATAR_OUTPUT_SIZE, AVATAR_OUTPUT_SIZE);
  const p = outputPlacement(geometry, stage);
  ctx.drawImage(bitmap, p.x, p.y, p.w, p.h);
  const url = canvas.toDataURL('image/jpeg', AVATAR_JPEG_QUALITY);
  if (!url.startsWith('data:image/jpeg')) throw new Error('JPEG encoding failed');
  return url;
}
