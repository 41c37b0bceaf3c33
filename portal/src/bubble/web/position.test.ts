import { describe, expect, it } from 'vitest';
import { cardPlacement, clampPosition, defaultPosition, startPosition, storedPositionText } from './position';

const view = (width: number, height: number) => ({ width, height });

describe('in-page bubble position', () => {
  it('default place: 24 px in from the bottom-right corner, lifted on narrow windows', () => {
    const cases: Array<[number, number, { x: number; y: number }]> = [
      [1280, 800, { x: 1208, y: 728 }],
      [641, 800, { x: 569, y: 728 }],
      [640, 800, { x: 568, y: 672 }],
      [600, 800, { x: 528, y: 672 }],
      // Smaller than the ball itself: pinned to the corner.
      [30, 20, { x: 0, y: 0 }],
    ];
    for (const [w, h, want] of cases) expect([w, h, defaultPosition(view(w, h))]).toEqual([w, h, want]);
  });

  it('start: a stored place clamped into the window, anything unreadable gives the default place', () => {
    const v = view(1000, 700);
    const cases: Array<[string | null, { x: number; y: number }]> = [
      ['{"x":100,"y":200}', { x: 100, y: 200 }],
      ['{"x":5000,"y":-30}', { x: 952, y: 0 }],
      [null, { x: 928, y: 628 }],
      ['not json', { x: 928, y: 628 }],
      ['[1,2]', { x: 928, y: 628 }],
      ['{"x":"10","y":20}', { x: 928, y: 628 }],
      ['{"x":1e999,"y":20}', { x: 928, y: 628 }],
      ['null', { x: 928, y: 628 }],
    ];
    for (const [raw, want] of cases) expect([raw, startPosition(raw, v)]).toEqual([raw, want]);
  });

  it('shrinking pulls the ball in; the clamp never moves a ball that fits', () => {
    const small = clampPosition({ x: 900, y: 600 }, view(500, 400));
    expect(small).toEqual({ x: 452, y: 352 });
    expect(clampPosition(small, view(1200, 900))).toEqual(small);
  });

  it('stores whole pixels, halves upward', () => {
    expect(storedPositionText({ x: 10.5, y: -2.5 })).toBe('{"x":11,"y":-2}');
  });

  it('opens the cards on the side with room and aligns them to the bottom near the lower edge', () => {
    const cases: Array<[number, number, boolean, boolean]> = [
      // x, y, opens right, bottom-aligned (window 1000 × 800)
      [100, 100, true, false], // left space 92, right space 844
      [220, 100, false, false], // left space 212: enough
      [219, 100, true, false],
      [150, 488, true, false], // 488 + 300 = 788 = 800 - 12
      [150, 489, true, true],
    ];
    for (const [x, y, right, bottom] of cases) {
      expect([x, y, cardPlacement({ x, y }, view(1000, 800))]).toEqual([x, y, { sideRight: right, alignBottom: bottom }]);
    }
    // Neither side has room: the larger one wins, the left on a tie.
    expect(cardPlacement({ x: 150, y: 0 }, view(360, 800)).sideRight).toBe(true); // 142 left, 154 right
    expect(cardPlacement({ x: 156, y: 0 }, view(360, 800)).sideRight).toBe(false); // 148 both
  });
});
