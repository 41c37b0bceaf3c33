import { Utf8Error } from './errors';

// Strict UTF-8 both ways. The platform codecs are fast but lenient (lone surrogates become U+FFFD), so
// they run only where strictness is already settled; the hand-written paths give the precise message.

const SHORT_TEXT = 48;
const encoder = new TextEncoder();
const fatalDecoder = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

type WellFormedString = string & { isWellFormed?: () => boolean };

export function utf8Encode(text: string): Uint8Array {
  if (text.length >= SHORT_TEXT && (text as WellFormedString).isWellFormed?.() === true) {
    const bytes = encoder.encode(text);
    // A view of our own realm: jsdom and the page may hand out arrays from another one.
    return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }
  return encodeStrict(text);
}

function encodeStrict(text: string): Uint8Array {
  const out = new Uint8Array(text.length * 3);
  const end = utf8EncodeInto(text, out, 0);
  return end === out.length ? out : out.slice(0, end);
}

/**
 * Strictly encodes `text` into `out` from `pos` and answers the position after it. `out` must have room
 * for 3 bytes per UTF-16 unit (a surrogate pair takes two units and four bytes, so that bound holds).
 */
export function utf8EncodeInto(text: string, out: Uint8Array, pos: number): number {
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
  if (bytes.length >= SHORT_TEXT) {
    try {
      return fatalDecoder.decode(bytes);
    } catch {
      // Fall through: the strict decoder names the fault.
    }
  }
  return decodeStrict(bytes);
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
