import { describe, expect, it } from 'vitest';
import { base64Bytes, cropPixels, dragCrop, outputType, rotate, sizeFromHeight, sizeFromWidth } from './imageEdit';

describe('image edit arithmetic', () => {
  it('keeps the crop box inside the image and at least 5 % on each side', () => {
    const full = { x: 0, y: 0, w: 1, h: 1 };
    const smallest = dragCrop(full, 'se', -2, -2);
    expect(smallest.w).toBeCloseTo(0.05);
    expect(smallest.h).toBeCloseTo(0.05);
    const nw = dragCrop({ x: 0.5, y: 0.5, w: 0.2, h: 0.2 }, 'nw', 0.5, -1);
    expect(nw.x).toBeCloseTo(0.65);
    expect(nw.y).toBe(0);
    expect(nw.h).toBeCloseTo(0.7);
    expect(dragCrop({ x: 0.2, y: 0.2, w: 0.5, h: 0.5 }, 'move', 1, -1)).toEqual({ x: 0.5, y: 0, w: 0.5, h: 0.5 });
  });

  it('turns fractions into pixels inside the image', () => {
    expect(cropPixels({ x: 0, y: 0, w: 1, h: 1 }, 4000, 3000)).toEqual({ x: 0, y: 0, w: 4000, h: 3000 });
    expect(cropPixels({ x: 0.99999, y: 0, w: 0.00001, h: 1 }, 10, 10)).toEqual({ x: 9, y: 0, w: 1, h: 10 });
    expect(cropPixels({ x: 0.125, y: 0.25, w: 0.5, h: 0.5 }, 4, 2)).toEqual({ x: 1, y: 1, w: 2, h: 1 });
  });

  it.each([
    [9000, 'w', { w: 8000, h: 6000 }],
    [0, 'w', { w: 1, h: 1 }],
    [2000.5, 'w', { w: 2001, h: 1501 }],
    [300, 'h', { w: 400, h: 300 }],
    [99999, 'h', { w: 8000, h: 8000 }],
  ] as const)('typing %s in %s of a 4,000 × 3,000 crop', (value, side, size) => {
    const crop = { w: 4000, h: 3000 };
    expect(side === 'w' ? sizeFromWidth(value, crop) : sizeFromHeight(value, crop)).toEqual(size);
  });

  it('rotates within 0..359, picks the output type by extension and counts Base64 bytes', () => {
    expect(rotate(0, -90)).toBe(270);
    expect(rotate(270, 90)).toBe(0);
    expect([outputType('a.JPG'), outputType('b.webp'), outputType('c.png'), outputType('d.gif')]).toEqual(['image/jpeg', 'image/webp', 'image/png', 'image/png']);
    expect([base64Bytes('QUJD'), base64Bytes('QUI='), base64Bytes('QQ==')]).toEqual([3, 2, 1]);
  });
});
