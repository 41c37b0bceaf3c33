// Standard-alphabet Base64 for credentials and terminal bytes, on whichever decoder the host offers.

type BufferLike = { from(data: string | Uint8Array, enc?: string): Uint8Array & { toString(enc: string): string } };

function nodeBuffer(): BufferLike | null {
  const b = (globalThis as { Buffer?: BufferLike }).Buffer;
  return b && typeof b.from === 'function' ? b : null;
}

export function decodeBase64(text: string): Uint8Array {
  if (typeof atob === 'function') {
    const bin = atob(text);
    const out = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out;
  }
  const buffer = nodeBuffer();
  if (buffer) {
    const b = buffer.from(text, 'base64');
    return new Uint8Array(b.buffer, b.byteOffset, b.byteLength);
  }
  throw new Error('当前环境无法解码 base64（既没有 atob 也没有 Buffer）');
}

export function encodeBase64(bytes: Uint8Array): string {
  if (typeof btoa === 'function') {
    let bin = '';
    // Chunks keep the argument list of fromCharCode well below engine limits.
    for (let i = 0; i < bytes.length; i += 32768) {
      bin += String.fromCharCode.apply(null, Array.from(bytes.subarray(i, i + 32768)));
    }
    return btoa(bin);
  }
  const buffer = nodeBuffer();
  if (buffer) return buffer.from(bytes).toString('base64');
  throw new Error('当前环境无法编码 base64（既没有 btoa 也没有 Buffer）');
}
