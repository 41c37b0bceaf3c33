import { describe, expect, it } from 'vitest';
import { allocBytes, POOLED_MAX } from './bytePool';

describe('allocBytes', () => {
  it('gives views that never share bytes, and carries on after a slab was transferred away', () => {
    const views = Array.from({ length: 200 }, (_, i) => allocBytes(1 + ((i * 37) % POOLED_MAX)).fill(i));
    views.forEach((v, i) => expect(v.every((b) => b === i)).toBe(true));

    const last = views[views.length - 1];
    structuredClone(last.buffer, { transfer: [last.buffer] });
    expect(last.length).toBe(0);
    expect(allocBytes(16).fill(7)).toEqual(new Uint8Array(16).fill(7));
    expect(allocBytes(POOLED_MAX + 1).buffer.byteLength).toBe(POOLED_MAX + 1);
  });
});
