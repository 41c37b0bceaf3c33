import { describe, expect, it } from 'vitest';
import {
  joinWindow,
  mergeSelection,
  selectionInWindow,
  selectionLeavesWindow,
  sliceWindow,
  spliceWindow,
  splitAtWindow,
  windowForView,
  type TextWindow,
} from './textWindow';

const TEXT = 'l0\nl1\nl2\nl3\nl4'; // rows start at 0, 3, 6, 9, 12

describe('sliceWindow', () => {
  it.each([
    ['the first rows', { from: 0, count: 2 }, { from: 0, count: 2, start: 0, end: 5 }],
    ['rows in the middle', { from: 1, count: 3 }, { from: 1, count: 3, start: 3, end: 11 }],
    ['the last row, no line feed after it', { from: 4, count: 1 }, { from: 4, count: 1, start: 12, end: 14 }],
    ['more rows than the text has', { from: 3, count: 10 }, { from: 3, count: 2, start: 9, end: 14 }],
    ['a first row past the end: the last row', { from: 9, count: 3 }, { from: 4, count: 1, start: 12, end: 14 }],
    ['a zero count still holds one row', { from: 2, count: 0 }, { from: 2, count: 1, start: 6, end: 8 }],
  ])('%s', (_name, rows, win) => {
    expect(sliceWindow(TEXT, rows)).toEqual(win);
  });

  it.each([
    ['an empty text', '', { from: 0, count: 1, start: 0, end: 0 }],
    ['a trailing line feed makes an empty last row', 'a\n', { from: 0, count: 2, start: 0, end: 2 }],
    ['empty rows', '\n\n', { from: 0, count: 3, start: 0, end: 2 }],
  ])('%s', (_name, text, win) => {
    expect(sliceWindow(text, { from: 0, count: 5 })).toEqual(win);
  });
});

describe('splicing an edit of the window into the whole text', () => {
  it.each([
    ['a character typed', { from: 1, count: 2 }, (w: string) => w.replace('l1', 'l1x'), 'l0\nl1x\nl2\nl3\nl4', 2],
    ['a line feed typed: the window grows by a row', { from: 1, count: 2 }, (w: string) => w.replace('l1', 'l1\n'), 'l0\nl1\n\nl2\nl3\nl4', 3],
    ['a row joined: the window shrinks', { from: 1, count: 2 }, (w: string) => w.replace('\n', ''), 'l0\nl1l2\nl3\nl4', 1],
    ['the window emptied', { from: 1, count: 3 }, () => '', 'l0\n\nl4', 1],
    ['at the end of the text', { from: 3, count: 5 }, (w: string) => w + '!', 'l0\nl1\nl2\nl3\nl4!', 2],
    ['at the start of the text', { from: 0, count: 1 }, (w: string) => '>' + w, '>l0\nl1\nl2\nl3\nl4', 1],
  ])('%s', (_name, rows, edit, whole, count) => {
    const parts = splitAtWindow(TEXT, rows);
    expect(joinWindow(parts)).toBe(TEXT);
    const after = spliceWindow(parts, edit(parts.text));
    expect(joinWindow(after)).toBe(whole);
    expect(after.win.count).toBe(count);
    expect(after.win.from).toBe(parts.win.from);
    // The window after the edit is what slicing the new text at the same rows gives.
    expect(sliceWindow(whole, { from: after.win.from, count: after.win.count })).toEqual(after.win);
  });
});

describe('windowForView', () => {
  const current = { from: 100, count: 301 }; // rows 100..400
  it.each([
    ['the view well inside: the window stays', 200, 240, current],
    ['the view near the window top: placed around the view', 120, 160, { from: 0, count: 311 }],
    ['the view near the window bottom', 350, 390, { from: 200, count: 341 }],
    ['the view outside the window', 5000, 5040, { from: 4850, count: 341 }],
    ['the view at the text end: clamped, and it stays there', 9970, 10_010, { from: 9820, count: 180 }],
  ])('%s', (_name, first, last, expected) => {
    const next = windowForView(first, last, 10_000, current, 150, 40);
    expect(next).toEqual(expected);
    if (expected === current) expect(next).toBe(current);
  });

  it.each([
    ['a window at the text start stays with the view near it', { from: 0, count: 300 }, 5, 40, true],
    ['a window reaching the text end stays with the view near it', { from: 9800, count: 200 }, 9950, 9999, true],
    ['no window yet', null, 0, 40, false],
  ])('%s', (_name, cur, first, last, stays) => {
    const next = windowForView(first, last, 10_000, cur, 150, 40);
    expect(next === cur).toBe(stays);
    expect(next.from).toBeLessThanOrEqual(first);
    expect(next.from + next.count - 1).toBeGreaterThanOrEqual(Math.min(last, 9999));
  });
});

describe('selections between the whole text and the window', () => {
  const win: TextWindow = { from: 10, count: 5, start: 100, end: 150 };
  it.each([
    ['inside', { start: 110, end: 120 }, { start: 10, end: 20 }, false],
    ['reaching above', { start: 0, end: 120 }, { start: 0, end: 20 }, true],
    ['reaching below', { start: 110, end: 999 }, { start: 10, end: 50 }, true],
    ['the whole text', { start: 0, end: 999 }, { start: 0, end: 50 }, true],
    ['a caret above the window', { start: 5, end: 5 }, { start: 0, end: 0 }, true],
    ['a caret at the window end', { start: 150, end: 150 }, { start: 50, end: 50 }, false],
  ])('%s', (_name, sel, local, leaves) => {
    expect(selectionInWindow(sel, win)).toEqual(local);
    expect(selectionLeavesWindow(sel, win)).toBe(leaves);
  });

  it.each([
    ['nothing moved: the whole selection stays', { start: 0, end: 999 }, { start: 0, end: 50 }, { start: 0, end: 50 }, { start: 0, end: 999 }],
    ['a click: a caret in the window', { start: 0, end: 999 }, { start: 0, end: 50 }, { start: 7, end: 7 }, { start: 107, end: 107 }],
    ['shift moved the end: the start outside is kept', { start: 0, end: 120 }, { start: 0, end: 20 }, { start: 0, end: 25 }, { start: 0, end: 125 }],
    ['shift moved the start: the end outside is kept', { start: 110, end: 999 }, { start: 10, end: 50 }, { start: 4, end: 50 }, { start: 104, end: 999 }],
    ['a new selection inside', { start: 110, end: 120 }, { start: 10, end: 20 }, { start: 30, end: 40 }, { start: 130, end: 140 }],
  ])('%s', (_name, sel, shown, local, merged) => {
    expect(mergeSelection(sel, shown, local, win)).toEqual(merged);
  });
});
