import { describe, expect, it } from 'vitest';
import { placeMenu, placeSelectList, placeTooltip, type Box } from './placement';

const box = (left: number, top: number, width: number, height: number): Box => ({
  left,
  top,
  width,
  height,
  right: left + width,
  bottom: top + height,
});
const view = { width: 1000, height: 800 };

describe('placeTooltip', () => {
  const tip = { width: 100, height: 30 };
  it.each([
    ['top with room stays top', box(450, 400, 100, 20), 'top', 'top', 450, 362],
    ['top 10 px below the edge flips below', box(450, 10, 100, 20), 'top', 'bottom', 450, 38],
    ['bottom near the bottom flips up', box(450, 780, 100, 16), 'bottom', 'top', 450, 742],
    ['right without room flips left', box(950, 400, 40, 20), 'right', 'left', 842, 395],
    ['left with room stays left', box(500, 400, 40, 20), 'left', 'left', 392, 395],
    ['clamped 8 px inside on the other axis', box(0, 400, 20, 20), 'top', 'top', 8, 362],
  ] as const)('%s', (_name, anchor, preferred, side, left, top) => {
    expect(placeTooltip(anchor, tip, view, preferred)).toEqual({ side, left, top });
  });
});

describe('placeSelectList', () => {
  it('opens a 3-option list upward 100 px above the bottom when there is more room above', () => {
    const p = placeSelectList(box(100, 668, 200, 32), 3, false, view);
    // Room below: 800 - 700 - 5 - 8 = 87 < 3 * 34 + 10 = 112.
    expect(p).toMatchObject({ up: true, left: 100, width: 200, maxHeight: 344, offset: 137 });
  });

  it.each([
    ['below when it fits', box(100, 100, 120, 32), 3, false, 'left', { up: false, width: 180, offset: 137, maxHeight: 344 }],
    ['never lower than 140 px', box(100, 30, 120, 32), 40, true, 'left', { up: false, maxHeight: 344 }],
    ['search row counts in the need', box(100, 600, 120, 32), 3, true, 'left', { up: true }],
    ['right-aligned', box(500, 100, 120, 32), 2, false, 'right', { left: 440 }],
    ['left-aligned flips to the right edge near the window edge', box(900, 100, 90, 32), 2, false, 'left', { left: 810 }],
    ['right-aligned flips to the left edge near the window edge', box(20, 100, 90, 32), 2, false, 'right', { left: 20 }],
  ] as const)('%s', (_name, trigger, count, searchable, align, want) => {
    expect(placeSelectList(trigger, count, searchable, view, align)).toMatchObject(want);
  });

  it('takes the small room when even more room is below', () => {
    const p = placeSelectList(box(100, 380, 120, 32), 20, false, view);
    expect(p.up).toBe(false);
    expect(p.maxHeight).toBe(344);
  });
});

describe('placeMenu', () => {
  const menu = { width: 180, height: 220 };
  it.each([
    ['below, right-aligned', box(500, 100, 30, 30), 'right', { up: false, left: 350, offset: 136, maxHeight: 656 }],
    ['above when the room below is short', box(500, 700, 30, 30), 'right', { up: true, offset: 106, maxHeight: 686 }],
    ['left-aligned, clamped inside', box(900, 100, 30, 30), 'left', { left: 812 }],
    ['max height never below 140', box(500, 100, 30, 680), 'right', { up: true, maxHeight: 140 }],
  ] as const)('%s', (_name, trigger, align, want) => {
    expect(placeMenu(trigger, menu, view, align)).toMatchObject(want);
  });
});
