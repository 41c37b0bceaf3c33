import { describe, expect, it } from 'vitest';
import { toastBottom } from './toastClearance';

describe('toastBottom', () => {
  const column = { left: 904, right: 1264 }; // 360 px, 16 px from the right edge of a 1280 px window
  it.each([
    ['nothing to keep clear', [], 16],
    ['a composer under the column: above it', [{ left: 300, right: 1280, top: 680, bottom: 800 }], 128],
    ['a composer beside the column', [{ left: 0, right: 900, top: 680, bottom: 800 }], 16],
    ['a control in the upper half', [{ left: 900, right: 1280, top: 40, bottom: 90 }], 16],
    ['the highest of two', [
      { left: 900, right: 1280, top: 700, bottom: 800 },
      { left: 900, right: 1280, top: 600, bottom: 660 },
    ], 208],
    ['a composer taller than half the window: no higher than the middle', [{ left: 0, right: 1280, top: 200, bottom: 800 }], 400],
    ['a hidden element (no size)', [{ left: 0, right: 0, top: 0, bottom: 0 }], 16],
  ])('%s', (_what, boxes, bottom) => {
    expect(toastBottom(800, column, boxes)).toBe(bottom);
  });
});
