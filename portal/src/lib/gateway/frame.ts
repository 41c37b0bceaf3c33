import { copyBytes } from './bytePool';
import { FrameError, WireError } from './errors';
import { FRAME_VERSION, frameHeadSize, frameInPlace, MAGIC_0, MAGIC_1, putFrameHead } from './frameHead';
import { WireReader } from './wire';

// Every gateway message travels in one frame: "VY", version and type in one byte, varint seq, varint
// length, payload.

export const FrameType = {
  COMPRESSED: 0,
  AUTH: 1,
  SNAPSHOT: 2,
  STATUS: 3,
  INFO: 4,
  EVENT: 5,
  NOTIFY: 6,
  CMD: 7,
  ACK: 8,
  SUBSCRIBE: 9,
  UNSUBSCRIBE: 10,
  RESUME: 11,
  PING: 12,
  PONG: 13,
  AUTH_OK: 14,
  TERMINAL: 15,
} as const;
export type FrameType = (typeof FrameType)[keyof typeof FrameType];

export interface Frame {
  type: number;
  seq: number;
  payload: Uint8Array;
}

export { FRAME_VERSION };
export const MAX_FRAME_PAYLOAD = 16 * 1024 * 1024;
export const MIN_FRAME_BYTES = 5;
export const DEFAULT_READER_MAX_BUFFER = 2 * MAX_FRAME_PAYLOAD + 64;

const payloadTooLarge = (length: number) => new FrameError(`载荷超限: ${length} > ${MAX_FRAME_PAYLOAD}`);

/**
 * The frame always has an ArrayBuffer of its own, exactly its size, so a transport may send `.buffer`. A
 * payload fresh from encodeCmd or encodeTerminal is framed in place and from then on shares its bytes
 * with the frame.
 */
export function encodeFrame(frame: Frame): Uint8Array {
  const { type, seq, payload } = frame;
  if (!Number.isInteger(type) || type < 0 || type > 15) throw new FrameError('非法帧类型: ' + type);
  if (payload.length > MAX_FRAME_PAYLOAD) throw payloadTooLarge(payload.length);
  if (!Number.isSafeInteger(seq) || seq < 0) throw new WireError(seq < 0 ? 'varint 不接受负值' : '帧序号非法: ' + seq);
  const length = payload.length;
  // Payloads from our own encoders come with room for the header: no copy at all.
  const inPlace = frameInPlace(payload, type, seq);
  if (inPlace) return inPlace;
  // Otherwise one allocation and one copy of the payload.
  const out = new Uint8Array(frameHeadSize(seq, length) + length);
  out.set(payload, putFrameHead(out, type, seq, length));
  return out;
}

// The three header tests shared by decodeFrame and FrameReader. Every value of the low four bits is a
// defined type, so the type needs no test of its own.
function checkHeadBytes(b0: number, b1: number, b2: number): void {
  if (b0 !== MAGIC_0 || b1 !== MAGIC_1) throw new FrameError('magic 不符（非本协议流量）');
  const version = b2 >> 4;
  if (version !== FRAME_VERSION) throw new FrameError('不支持的协议版本: ' + version);
}

/** Decodes a buffer that holds exactly one frame; the payload is a view of `bytes`. */
export function decodeFrame(bytes: Uint8Array): Frame {
  if (bytes.length < MIN_FRAME_BYTES) throw new FrameError('帧过短: ' + bytes.length + ' 字节');
  checkHeadBytes(bytes[0], bytes[1], bytes[2]);
  const type = bytes[2] & 0x0f;
  // The usual header, a one-byte seq and a length of up to four bytes, read in place; anything else, or a
  // length that does not match, takes the general path with its precise errors.
  if (bytes[3] < 0x80) {
    const n = bytes.length;
    let len = 0;
    for (let i = 0; i < 4 && 4 + i < n; i++) {
      const b = bytes[4 + i];
      len |= (b & 0x7f) << (7 * i);
      if (b < 0x80) {
        const at = 5 + i;
        if (len <= MAX_FRAME_PAYLOAD && n - at === len) return { type, seq: bytes[3], payload: bytes.subarray(at) };
        break;
      }
    }
  }
  const reader = new WireReader(bytes.subarray(3));
  let seq: number;
  let len: number;
  try {
    seq = reader.u64();
    len = reader.u64();
  } catch (e) {
    if (e instanceof WireError) throw new FrameError('帧头解析失败: ' + e.message);
    throw e;
  }
  if (len > MAX_FRAME_PAYLOAD) throw payloadTooLarge(len);
  if (reader.remaining !== len) throw new FrameError(`len(${len}) 与剩余字节(${reader.remaining})不符`);
  return { type, seq, payload: reader.take(len) };
}

type HeaderVarint = { value: number; next: number } | null;

/** Splits a byte stream of any chunking into frames; memory is bounded by `maxBuffer`. */
export class FrameReader {
  private buf = new Uint8Array(0);
  private start = 0;
  private end = 0;

  constructor(private readonly maxBuffer = DEFAULT_READER_MAX_BUFFER) {}

  get buffered(): number {
    return this.end - this.start;
  }

  push(chunk: Uint8Array): void {
    const size = this.buffered + chunk.length;
    // Refused before copying, so a flood never grows the buffer past the limit.
    if (size > this.maxBuffer) throw new FrameError('接收缓冲超限: ' + size + ' > ' + this.maxBuffer);
    if (this.end + chunk.length > this.buf.length) {
      if (size <= this.buf.length) {
        this.buf.copyWithin(0, this.start, this.end);
      } else {
        const grown = new Uint8Array(Math.min(this.maxBuffer, Math.max(size, this.buf.length * 2, 1024)));
        grown.set(this.buf.subarray(this.start, this.end));
        this.buf = grown;
      }
      this.end -= this.start;
      this.start = 0;
    }
    this.buf.set(chunk, this.end);
    this.end += chunk.length;
  }

  private headerVarint(pos: number, name: 'seq' | 'len'): HeaderVarint {
    let value = 0;
    let scale = 1;
    for (let i = 0; i < 10; i++) {
      if (pos + i >= this.end) return null;
      const b = this.buf[pos + i];
      if (i === 9 && (b & 0x80 || b > 1)) throw new FrameError('帧头 varint 非法: ' + name);
      value += (b & 0x7f) * scale;
      scale *= 0x80;
      if ((b & 0x80) === 0) {
        // The sum is exact while it stays below 2^53; above that it may round, but never down to
        // 2^53 − 1 or less, so the test still refuses every value too large.
        if (value > Number.MAX_SAFE_INTEGER) throw new FrameError('帧头 varint 非法: ' + name);
        return { value, next: pos + i + 1 };
      }
    }
    throw new FrameError('帧头 varint 非法: ' + name);
  }

  nextFrame(): Frame | null {
    if (this.buffered < MIN_FRAME_BYTES) return null;
    const b = this.buf;
    checkHeadBytes(b[this.start], b[this.start + 1], b[this.start + 2]);
    const type = b[this.start + 2] & 0x0f;
    const seq = this.headerVarint(this.start + 3, 'seq');
    if (!seq) return null;
    const len = this.headerVarint(seq.next, 'len');
    if (!len) return null;
    if (len.value > MAX_FRAME_PAYLOAD) throw payloadTooLarge(len.value);
    const frameEnd = len.next + len.value;
    if (frameEnd > this.end) return null;
    const payload = copyBytes(b, len.next, frameEnd);
    this.start = frameEnd;
    if (this.start === this.end) this.start = this.end = 0;
    return { type, seq: seq.value, payload };
  }

  reset(): void {
    this.buf = new Uint8Array(0);
    this.start = this.end = 0;
  }
}
