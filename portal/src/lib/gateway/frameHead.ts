// The frame header ("VY", version and type in one byte, varint seq, varint length), and payloads laid out
// with exactly a header's room in front of them, so that encodeFrame can write the header in place instead
// of copying a payload of megabytes.

export const FRAME_VERSION = 1;
export const MAGIC_0 = 0x56;
export const MAGIC_1 = 0x59;

/** Bytes of a varint for a non-negative safe integer. */
export function varintSize(value: number): number {
  if (value < 0x80) return 1;
  if (value < 0x4000) return 2;
  if (value < 0x200000) return 3;
  if (value < 0x10000000) return 4;
  let size = 5;
  for (let rest = Math.floor(value / 0x800000000); rest > 0; rest = Math.floor(rest / 0x80)) size++;
  return size;
}

export function frameHeadSize(seq: number, length: number): number {
  return 3 + varintSize(seq) + varintSize(length);
}

/** Writes the header of a frame into `out` from 0 and answers where the payload goes. */
export function putFrameHead(out: Uint8Array, type: number, seq: number, length: number): number {
  out[0] = MAGIC_0;
  out[1] = MAGIC_1;
  out[2] = (FRAME_VERSION << 4) | type;
  return putVarint(out, putVarint(out, 3, seq), length);
}

function putVarint(out: Uint8Array, pos: number, value: number): number {
  // Division keeps values above 2^32 exact, where bit operators would truncate.
  while (value >= 0x80000000) {
    out[pos++] = (value % 0x80) | 0x80;
    value = Math.floor(value / 0x80);
  }
  while (value >= 0x80) {
    out[pos++] = (value & 0x7f) | 0x80;
    value >>>= 7;
  }
  out[pos++] = value;
  return pos;
}

// The payload our encoders laid out last, as the tail of a buffer of its own behind exactly the room of a
// seq-0 header. Encoding a message and framing it right away is the usual sequence, and then encodeFrame
// writes the header into that room instead of copying the payload; the frame owns the whole buffer from
// then on. Any frame made in between releases the payload, which is then copied like any other; so at
// most one payload is held here, and only until the next frame.
let roomy: Uint8Array | null = null;
let roomyFrame: Uint8Array | null = null;

export function framablePayload(length: number): Uint8Array {
  const whole = new Uint8Array(frameHeadSize(0, length) + length);
  const payload = whole.subarray(whole.length - length);
  roomy = payload;
  roomyFrame = whole;
  return payload;
}

/** The whole buffer of `payload` with the header written in front, or null when it has no room for it. */
export function frameInPlace(payload: Uint8Array, type: number, seq: number): Uint8Array | null {
  const whole = roomyFrame;
  const mine = payload === roomy;
  roomy = roomyFrame = null;
  if (!mine || !whole || whole.length - payload.length !== frameHeadSize(seq, payload.length)) return null;
  putFrameHead(whole, type, seq, payload.length);
  return whole;
}
