// Folding of indented blocks: which lines can fold, the rows the editor shows while some are collapsed, and
// how an edit of those rows becomes an edit of the whole text.
//
// A collapsed block shows one placeholder row "⋯". The rows know which of them are placeholders, so an edit
// is mapped back by position, never by looking for "⋯" in the text: a file may contain that character on a
// line of its own, and it must stay ordinary text.

export const FOLD_PLACEHOLDER = '\u22ef';
/** Folding is switched off above this many lines. */
export const MAX_FOLD_LINES = 20_000;

export type DisplayRow =
  | { kind: 'line'; line: number; text: string; canFold: boolean; collapsed: boolean }
  | { kind: 'fold'; head: number; first: number; last: number; text: string };

function indentOf(line: string): number {
  let i = 0;
  while (i < line.length && (line[i] === ' ' || line[i] === '\t')) i++;
  return i;
}

const isBlank = (line: string) => line.trim() === '';

/**
 * The last line of each line's indented block: ends[i] > i when line i can fold, else ends[i] === i.
 * Blank lines never fold and never end a block.
 */
export function indentFoldEnds(lines: readonly string[]): number[] {
  const ends = lines.map((_, i) => i);
  const stack: Array<{ line: number; indent: number }> = [];
  let lastNonBlank = -1;
  for (let i = 0; i < lines.length; i++) {
    if (isBlank(lines[i])) continue;
    const indent = indentOf(lines[i]);
    while (stack.length > 0 && stack[stack.length - 1].indent >= indent) {
      const head = stack.pop()!;
      ends[head.line] = Math.max(head.line, lastNonBlank);
    }
    stack.push({ line: i, indent });
    lastNonBlank = i;
  }
  for (const head of stack) ends[head.line] = Math.max(head.line, lastNonBlank);
  return ends;
}

/** The rows shown: every line, except that a collapsed head is followed by one placeholder for its block. */
export function buildDisplayRows(
  lines: readonly string[],
  ends: readonly number[] | null,
  collapsed: ReadonlySet<number>,
): DisplayRow[] {
  const rows: DisplayRow[] = [];
  for (let i = 0; i < lines.length; i++) {
    const canFold = ends !== null && ends[i] > i;
    const isCollapsed = canFold && collapsed.has(i);
    rows.push({ kind: 'line', line: i, text: lines[i], canFold, collapsed: isCollapsed });
    if (isCollapsed) {
      const last = ends![i];
      rows.push({ kind: 'fold', head: i, first: i + 1, last, text: FOLD_PLACEHOLDER });
      i = last;
    }
  }
  return rows;
}

/** The longest equal run at the start, then the longest equal run at the end of what is left. */
export function commonEnds(a: readonly string[], b: readonly string[]): { prefix: number; suffix: number } {
  const max = Math.min(a.length, b.length);
  let prefix = 0;
  while (prefix < max && a[prefix] === b[prefix]) prefix++;
  let suffix = 0;
  while (suffix < max - prefix && a[a.length - 1 - suffix] === b[b.length - 1 - suffix]) suffix++;
  return { prefix, suffix };
}

/**
 * Moves collapsed heads past an edit that replaced lines from..to (inclusive; to = from − 1 for a pure
 * insertion) and changed the line count by delta: heads before stay, heads after move, heads inside stay
 * only when the count did not change.
 */
export function shiftFolds(collapsed: ReadonlySet<number>, from: number, to: number, delta: number): Set<number> {
  const next = new Set<number>();
  for (const head of collapsed) {
    if (head < from) next.add(head);
    else if (head > to) next.add(head + delta);
    else if (delta === 0) next.add(head);
  }
  return next;
}

/** The collapsed set after the text changed from old lines to new lines, by their common ends. */
export function shiftFoldsForChange(
  collapsed: ReadonlySet<number>,
  oldLines: readonly string[],
  newLines: readonly string[],
): Set<number> {
  if (collapsed.size === 0) return new Set();
  const { prefix, suffix } = commonEnds(oldLines, newLines);
  return shiftFolds(collapsed, prefix, oldLines.length - suffix - 1, newLines.length - oldLines.length);
}

export interface FoldedEdit {
  /** The whole new text. */
  text: string;
  /** The collapsed set moved past the edit. */
  collapsed: Set<number>;
}

/**
 * Applies a new text of the text area (which shows the display rows) to the whole text. Null when the edit
 * touched a placeholder without removing its row whole: the text area must then show the rows again.
 * `caret` is the text area's caret after the edit, when known.
 */
export function applyFoldedEdit(
  lines: readonly string[],
  rows: readonly DisplayRow[],
  newText: string,
  collapsed: ReadonlySet<number>,
  caret?: number,
): FoldedEdit | null {
  const fullText = lines.join('\n');
  if (newText === '' && fullText !== '') return { text: '', collapsed: new Set() };
  const oldText = rows.map((r) => r.text).join('\n');
  if (newText === oldText) return { text: fullText, collapsed: new Set(collapsed) };

  // The changed stretch of the display text: old [p, q) became `inserted`. Equal neighbours make it
  // ambiguous (deleting one of two equal lines); the caret, which ends the inserted text, settles it.
  const max = Math.min(oldText.length, newText.length);
  let p = 0;
  let s = 0;
  const sameFromEnd = (k: number) =>
    oldText.charCodeAt(oldText.length - 1 - k) === newText.charCodeAt(newText.length - 1 - k);
  if (caret !== undefined && caret >= 0 && caret <= newText.length) {
    const suffixCap = Math.min(max, newText.length - caret);
    while (s < suffixCap && sameFromEnd(s)) s++;
    while (p < max - s && oldText.charCodeAt(p) === newText.charCodeAt(p)) p++;
  } else {
    while (p < max && oldText.charCodeAt(p) === newText.charCodeAt(p)) p++;
    while (s < max - p && sameFromEnd(s)) s++;
  }
  const q = oldText.length - s;
  const inserted = newText.slice(p, newText.length - s);
  const grow = inserted.length - (q - p);

  // Each placeholder either stays a row of its own, or goes with its whole row; anything else is refused.
  // Display positions map to whole-text positions by adding what the placeholders before them hide.
  const folds: Array<{ start: number; hidden: number }> = [];
  let at = 0;
  for (const row of rows) {
    if (row.kind === 'fold') {
      let hidden = row.last - row.first;
      for (let l = row.first; l <= row.last; l++) hidden += lines[l].length;
      const start = at;
      const end = start + row.text.length;
      const untouched = q <= start || p >= end;
      if (untouched) {
        const pos = q <= start ? start + grow : start;
        const ownRow =
          (pos === 0 || newText[pos - 1] === '\n') && (pos + 1 === newText.length || newText[pos + 1] === '\n');
        if (!ownRow || newText[pos] !== FOLD_PLACEHOLDER) return null;
      } else {
        const removedWhole = p <= start && q >= end && (p < start || q > end);
        if (!removedWhole) return null;
      }
      folds.push({ start, hidden });
    }
    at += row.text.length + 1;
  }
  const toFull = (x: number) => {
    let y = x;
    for (const f of folds) if (f.start + 1 <= x) y += f.hidden - 1;
    return y;
  };
  const text = fullText.slice(0, toFull(p)) + inserted + fullText.slice(toFull(q));
  return { text, collapsed: shiftFoldsForChange(collapsed, lines, text.split('\n')) };
}

/** The display row index of a line, or -1 when a collapsed block hides it. */
export function rowOfLine(rows: readonly DisplayRow[], line: number): number {
  let lo = 0;
  let hi = rows.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const row = rows[mid];
    const first = row.kind === 'line' ? row.line : row.first;
    const last = row.kind === 'line' ? row.line : row.last;
    if (line < first) hi = mid - 1;
    else if (line > last) lo = mid + 1;
    else return row.kind === 'line' ? mid : -1;
  }
  return -1;
}
