import { allocBytes } from './bytePool';
import { Utf8Error } from './errors';

// Strict UTF-8 both ways. The platform encoder is fast but lenient (a lone surrogate becomes U+FFFD), so
// its output is accepted only when it holds no U+FFFD; the platform decoder runs in its fatal mode. When
// either balks, the hand-written coders run instead: they give the same result or name the precise fault.
// Short texts stay in JavaScript, where a call into the platform would cost more than the work.

const encoder = new TextEncoder();
const fatalDecoder = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

/** From this many UTF-16 units on, the platform encoder is faster than the loop below. */
const NATIVE_ENCODE_MIN = 64;
/** Up to this many bytes, ASCII is decoded in JavaScript. */
const JS_DECODE_MAX = 16;
/** Texts up to this many UTF-16 units are encoded through one reused buffer (three bytes a unit). */
const SCRATCH_UNITS = 32 * 1024;

let scratch: Uint8Array | null = null;

export function utf8Encode(text: string): Uint8Array {
  const n = text.length;
  if (n === 0) return new Uint8Array(0);
  if (n <= SCRATCH_UNITS) {
    scratch ??= new Uint8Array(SCRATCH_UNITS * 3);
    const end = utf8EncodeInto(text, scratch, 0);
    const out = allocBytes(end);
    out.set(scratch.subarray(0, end));
    return out;
  }
  // Long texts go to the platform encoder, straight into a buffer sized for mostly one-byte text and
  // grown once, for what is left, if the text needs more.
  let out = new Uint8Array(n + (n >>> 4) + 16);
  const first = encoder.encodeInto(text, out);
  let written = first.written;
  if (first.read < n) {
    const grown = new Uint8Array(written + (n - first.read) * 3);
    grown.set(out.subarray(0, written));
    written += encoder.encodeInto(text.substring(first.read), grown.subarray(written)).written;
    out = grown;
  }
  if (holdsReplacement(out, 0, written)) {
    const strict = new Uint8Array(n * 3);
    return strict.slice(0, encodeStrict(text, strict, 0));
  }
  // A little unused room at the end is cheaper than copying megabytes to trim it.
  return out.length - written <= written >>> 3 ? out.subarray(0, written) : out.slice(0, written);
}

/**
 * Strictly encodes `text` into `out` from `pos` and answers the position after it. `out` must have room
 * for 3 bytes per UTF-16 unit (a surrogate pair takes two units and four bytes, so that bound holds).
 */
export function utf8EncodeInto(text: string, out: Uint8Array, pos: number): number {
  if (text.length < NATIVE_ENCODE_MIN) return encodeStrict(text, out, pos);
  const written = encoder.encodeInto(text, out.subarray(pos)).written;
  if (!holdsReplacement(out, pos, pos + written)) return pos + written;
  // A lone surrogate, or a U+FFFD of the text itself: the strict loop tells which.
  return encodeStrict(text, out, pos);
}

/** Whether `bytes[start, end)` holds the UTF-8 of U+FFFD (EF BF BD). */
function holdsReplacement(bytes: Uint8Array, start: number, end: number): boolean {
  // indexOf runs natively; BD is the rarest of the three bytes in ordinary text.
  const view = start === 0 && end === bytes.length ? bytes : bytes.subarray(start, end);
  for (let i = view.indexOf(0xbd, 2); i !== -1; i = view.indexOf(0xbd, i + 1)) {
    if (view[i - 1] === 0xbf && view[i - 2] === 0xef) return true;
  }
  return false;
}

function encodeStrict(text: string, out: Uint8Array, pos: number): number {
  for (let i = 0; i < text.length; i++) {
    let cp = text.charCodeAt(i);
    if (cp < 0x80) {
      out[pos++] = cp;
      continue;
    }
    if (cp >= 0xd800 && cp <= 0xdbff) {
      const low = i + 1 < text.length ? text.charCodeAt(i + 1) : -1;
      if (low < 0xdc00 || low > 0xdfff) throw new Utf8Error('孤立的 UTF-16 高代理项');
      cp = 0x10000 + (cp - 0xd800) * 1024 + (low - 0xdc00);
      i++;
    } else if (cp >= 0xdc00 && cp <= 0xdfff) {
      throw new Utf8Error('孤立的 UTF-16 低代理项');
    }
    if (cp < 0x800) {
      out[pos++] = 0xc0 | (cp >> 6);
      out[pos++] = 0x80 | (cp & 0x3f);
    } else if (cp < 0x10000) {
      out[pos++] = 0xe0 | (cp >> 12);
      out[pos++] = 0x80 | ((cp >> 6) & 0x3f);
      out[pos++] = 0x80 | (cp & 0x3f);
    } else {
      out[pos++] = 0xf0 | (cp >> 18);
      out[pos++] = 0x80 | ((cp >> 12) & 0x3f);
      out[pos++] = 0x80 | ((cp >> 6) & 0x3f);
      out[pos++] = 0x80 | (cp & 0x3f);
    }
  }
  return pos;
}

export function utf8Decode(bytes: Uint8Array): string {
  return utf8DecodeRange(bytes, 0, bytes.length);
}

/** Decodes `bytes[start, end)` strictly, without the caller cutting a view first. */
export function utf8DecodeRange(bytes: Uint8Array, start: number, end: number): string {
  if (end - start <= JS_DECODE_MAX) {
    const ascii = shortAscii(bytes, start, end);
    if (ascii !== null) return ascii;
  }
  const view = start === 0 && end === bytes.length ? bytes : bytes.subarray(start, end);
  try {
    return fatalDecoder.decode(view);
  } catch {
    // Fall through: the strict decoder names the fault.
  }
  return decodeStrict(view);
}

function shortAscii(bytes: Uint8Array, start: number, end: number): string | null {
  let text = '';
  let i = start;
  for (; i + 4 <= end; i += 4) {
    const a = bytes[i];
    const b = bytes[i + 1];
    const c = bytes[i + 2];
    const d = bytes[i + 3];
    if ((a | b | c | d) & 0x80) return null;
    text += String.fromCharCode(a, b, c, d);
  }
  for (; i < end; i++) {
    const a = bytes[i];
    if (a & 0x80) return null;
    text += String.fromCharCode(a);
  }
  return text;
}

const hex = (b: number) => b.toString(16);

function decodeStrict(bytes: Uint8Array): string {
  const units: number[] = [];
  let text = '';
  const flush = () => {
    text += String.fromCharCode.apply(null, units);
    units.length = 0;
  };
  let i = 0;
  while (i < bytes.length) {
    const lead = bytes[i];
    if (lead < 0x80) {
      units.push(lead);
      i++;
    } else {
      let need: number;
      let min: number;
      let cp: number;
      if ((lead & 0xe0) === 0xc0) {
        need = 1;
        min = 0x80;
        cp = lead & 0x1f;
      } else if ((lead & 0xf0) === 0xe0) {
        need = 2;
        min = 0x800;
        cp = lead & 0x0f;
      } else if ((lead & 0xf8) === 0xf0) {
        need = 3;
        min = 0x10000;
        cp = lead & 0x07;
      } else {
        throw new Utf8Error('非法 UTF-8 起始字节 0x' + hex(lead));
      }
      for (let k = 1; k <= need; k++) {
        if (i + k >= bytes.length) throw new Utf8Error('UTF-8 序列被截断');
        const next = bytes[i + k];
        if ((next & 0xc0) !== 0x80) throw new Utf8Error('非法 UTF-8 续接字节 0x' + hex(next));
        cp = (cp << 6) | (next & 0x3f);
      }
      if (cp < min) throw new Utf8Error('UTF-8 过长编码（overlong）');
      if (cp > 0x10ffff) throw new Utf8Error('码点超出 U+10FFFF');
      if (cp >= 0xd800 && cp <= 0xdfff) throw new Utf8Error('UTF-8 编码了 UTF-16 代理项');
      if (cp >= 0x10000) {
        cp -= 0x10000;
        units.push(0xd800 + (cp >> 10), 0xdc00 + (cp & 0x3ff));
      } else {
        units.push(cp);
      }
      i += need + 1;
    }
    if (units.length >= 8192) flush();
  }
  flush();
  return text;
}
