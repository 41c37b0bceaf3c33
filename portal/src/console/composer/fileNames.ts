// Names of files stored into a project's "uploads" folder, and the names and types given to pasted
// clipboard images. A name that comes from outside (a dropped file, a clipboard, a folder input) must
// never move a file out of the folder it is written to, so every upload name passes `safeFileName`.

// The safe-name rules live with the workspace tools, which write every upload.
export { lastSegment, safeFileName, safeRelativePath, uniqueFileName } from '../../tools/files/names';
import { lastSegment } from '../../tools/files/names';

/** A file extension for a MIME type: "jpg" for JPEG, else the cleaned subtype, else "bin". */
export function mimeExtension(type: string): string {
  if (type.toLowerCase() === 'image/jpeg') return 'jpg';
  const slash = type.indexOf('/');
  let sub = slash >= 0 ? type.slice(slash + 1) : '';
  sub = sub.split(/[;+]/)[0]!.replace(/^x-/i, '').replace(/[^A-Za-z0-9]/g, '');
  return sub || 'bin';
}

/** The image type that the first bytes of a file show, or null. */
export function sniffImageType(bytes: Uint8Array): string | null {
  const at = (i: number) => bytes[i];
  const ascii = (from: number, text: string) => Array.from(text).every((c, i) => at(from + i) === c.charCodeAt(0));
  if (at(0) === 0x89 && at(1) === 0x50 && at(2) === 0x4e && at(3) === 0x47) return 'image/png';
  if (at(0) === 0xff && at(1) === 0xd8 && at(2) === 0xff) return 'image/jpeg';
  if (ascii(0, 'GIF8')) return 'image/gif';
  if (ascii(0, 'RIFF') && ascii(8, 'WEBP')) return 'image/webp';
  if (ascii(0, 'BM')) return 'image/bmp';
  if ((ascii(0, 'II') && at(2) === 0x2a && at(3) === 0) || (ascii(0, 'MM') && at(2) === 0 && at(3) === 0x2a)) return 'image/tiff';
  return null;
}

const GENERIC_NAME = /^(image|blob|clipboard|untitled|截图|image-?\d+)(\.\w{1,5})?$/i;

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/**
 * The name to store a pasted or dropped file under: its own name unless that is empty or one of the
 * generic names clipboards give images, in which case "screenshot_YYYYMMDD-hhmmss_<random>.<ext>".
 */
export function screenshotFileName(name: string, type: string, now: Date, random: () => number = Math.random): string {
  const base = lastSegment(name).trim();
  if (base !== '' && !GENERIC_NAME.test(base)) return base;
  const date = `${now.getFullYear()}${pad(now.getMonth() + 1)}${pad(now.getDate())}`;
  const time = `${pad(now.getHours())}${pad(now.getMinutes())}${pad(now.getSeconds())}`;
  const tag = Math.floor(random() * 4096).toString(36);
  return `screenshot_${date}-${time}_${tag}.${mimeExtension(type)}`;
}
