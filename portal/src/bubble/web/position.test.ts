import { describe, expect, it } from 'vitest';
import { cardPlacement, clampPosition, clearOf, defaultPosition, startPosition, storedPositionText } from './position';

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

  it('stays clear of the composer: moved up above any box it would cover, else where it is', () => {
    const wide = view(1280, 820);
    // A chat's composer along the bottom of the main area, its Send button in the bottom-right corner.
    const composer = { left: 320, top: 690, right: 1280, bottom: 820 };
    expect(clearOf(defaultPosition(wide), wide, [composer])).toEqual({ x: 1208, y: 690 - 8 - 48 });
    // A place away from it is kept; the room kept around it counts.
    expect(clearOf({ x: 100, y: 748 }, wide, [composer])).toEqual({ x: 100, y: 748 });
    expect(clearOf({ x: 270, y: 748 }, wide, [composer])).toEqual({ x: 270, y: 634 });
    // Stacked boxes: above both.
    const queue = { left: 320, top: 600, right: 1280, bottom: 688 };
    expect(clearOf({ x: 1000, y: 700 }, wide, [composer, queue])).toEqual({ x: 1000, y: 600 - 8 - 48 });
    // A phone: the composer spans the width.
    const phone = view(390, 844);
    expect(clearOf(defaultPosition(phone), phone, [{ left: 0, top: 700, right: 390, bottom: 844 }])).toEqual({ x: 318, y: 644 });
    // No room above: the place stays (clamped) rather than leaving the window.
    expect(clearOf({ x: 10, y: 10 }, view(400, 300), [{ left: 0, top: 20, right: 400, bottom: 300 }])).toEqual({ x: 10, y: 10 });
  });
});
