// A large text is edited through a text area that holds only a window of whole rows around the view: the
// browser's cost per keystroke grows with the text area's content, not with the file. The editor keeps the
// whole text; these functions say which rows the window holds, splice edits of the window back into the
// whole text, and carry a selection between whole-text offsets and the window's.

/** Rows from..from+count−1 of a text, and their characters start..end (no line feed after the last row). */
export interface TextWindow {
  from: number;
  count: number;
  start: number;
  end: number;
}

export interface WindowRows {
  from: number;
  count: number;
}

export interface Selection {
  start: number;
  end: number;
}

/** The window's rows of a text, clamped to the rows the text has (at least one row). */
export function sliceWindow(text: string, rows: WindowRows): TextWindow {
  let start = 0;
  let from = 0;
  for (; from < rows.from; from++) {
    const nl = text.indexOf('\n', start);
    if (nl < 0) break;
    start = nl + 1;
  }
  let end = start;
  let count = 1;
  for (; count < rows.count; count++) {
    const nl = text.indexOf('\n', end);
    if (nl < 0) break;
    end = nl + 1;
  }
  const nl = text.indexOf('\n', end);
  return { from, count, start, end: nl < 0 ? text.length : nl };
}

/** The number of line feeds in a string. */
export function lineFeeds(s: string): number {
  let n = 0;
  for (let i = s.indexOf('\n'); i >= 0; i = s.indexOf('\n', i + 1)) n++;
  return n;
}

/** A text cut at a window: what lies before it, the window's own text, and what follows it. */
export interface WindowParts {
  win: TextWindow;
  head: string;
  text: string;
  tail: string;
}

export function splitAtWindow(text: string, rows: WindowRows): WindowParts {
  const win = sliceWindow(text, rows);
  return { win, head: text.slice(0, win.start), text: text.slice(win.start, win.end), tail: text.slice(win.end) };
}

/**
 * The parts after the window's text became `windowText`. The whole text is joined from the parts and never
 * read back here: reading a joined text would copy all of it, on every keystroke.
 */
export function spliceWindow(parts: WindowParts, windowText: string): WindowParts {
  const { win, head, tail } = parts;
  return {
    win: { from: win.from, count: 1 + lineFeeds(windowText), start: win.start, end: win.start + windowText.length },
    head,
    text: windowText,
    tail,
  };
}

export const joinWindow = (parts: WindowParts): string => parts.head + parts.text + parts.tail;

/**
 * The rows the window should hold for the rows in view (first..last, inclusive): the current window while
 * the view stays `margin` rows inside it (or at the text's ends), else `overscan` rows either side of the view.
 */
export function windowForView(
  first: number,
  last: number,
  rowCount: number,
  current: WindowRows | null,
  overscan: number,
  margin: number,
): WindowRows {
  const lo = Math.max(0, Math.min(first, rowCount - 1));
  const hi = Math.max(lo, Math.min(last, rowCount - 1));
  if (current) {
    const curLast = current.from + current.count - 1;
    const topOk = current.from === 0 || current.from <= lo - margin;
    const bottomOk = curLast >= rowCount - 1 || curLast >= hi + margin;
    if (current.from <= lo && curLast >= hi && topOk && bottomOk) return current;
  }
  const from = Math.max(0, lo - overscan);
  const to = Math.min(rowCount - 1, hi + overscan);
  return { from, count: to - from + 1 };
}

/** A whole-text selection as the window can show it: clamped to the window, in window offsets. */
export function selectionInWindow(sel: Selection, win: TextWindow): Selection {
  const clamp = (x: number) => Math.min(Math.max(x, win.start), win.end) - win.start;
  return { start: clamp(sel.start), end: clamp(sel.end) };
}

/** True when the selection reaches outside the window, so the text area shows only part of it. */
export function selectionLeavesWindow(sel: Selection, win: TextWindow): boolean {
  return sel.start < win.start || sel.end > win.end;
}

/**
 * The whole-text selection after the text area's selection became `local`, where `shown` is what the window
 * last showed of `sel`. An end the browser left where it was keeps its place in the whole text, so a
 * selection reaching outside the window survives moving the other end (shift with arrows).
 */
export function mergeSelection(sel: Selection, shown: Selection, local: Selection, win: TextWindow): Selection {
  if (local.start === shown.start && local.end === shown.end) return sel;
  const start = local.start === shown.start && local.start !== local.end ? sel.start : win.start + local.start;
  const end = local.end === shown.end && local.start !== local.end ? sel.end : win.start + local.end;
  return start <= end ? { start, end } : { start: end, end: start };
}
