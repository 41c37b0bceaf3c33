// Small byte arrays carved out of shared slabs. A fresh ArrayBuffer per message costs more than encoding a
// short message itself, so short results (texts, payloads, received frames) are views into a slab instead.
// A slab is only ever appended to, never rewritten, so each view keeps its bytes for as long as it lives.
// Views share their `.buffer`: read them through byteOffset and byteLength, and never transfer that buffer.
// Frames handed to a socket are not pooled (see encodeFrame), so transports may use `frame.buffer` as is.

const SLAB_BYTES = 16 * 1024;
/** Larger arrays get a buffer of their own: pooling them would waste most of a slab. */
export const POOLED_MAX = 2 * 1024;

let slab = new ArrayBuffer(0);
let used = 0;

export function allocBytes(length: number): Uint8Array {
  if (length > POOLED_MAX || length === 0) return new Uint8Array(length);
  // A slab whose buffer was transferred away reads as length 0 and is replaced here.
  if (used + length > slab.byteLength) {
    slab = new ArrayBuffer(SLAB_BYTES);
    used = 0;
  }
  const view = new Uint8Array(slab, used, length);
  used = (used + length + 7) & ~7; // keep every view 8-aligned, as a fresh buffer would be
  return view;
}

/** A pooled copy of `bytes[start, end)`. */
export function copyBytes(bytes: Uint8Array, start: number, end: number): Uint8Array {
  const out = allocBytes(end - start);
  out.set(bytes.subarray(start, end));
  return out;
}
