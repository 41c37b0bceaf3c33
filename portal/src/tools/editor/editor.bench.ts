// The editor's own work per keystroke on large texts: fold ranges and rows for 20,000 lines (the folding
// limit), a folded edit, and finding in 2 MB. The browser's share is measured by
// e2e/editor-keystroke.bench.mjs.
import { bench, describe } from 'vitest';
import { findMatches } from './find';
import { applyFoldedEdit, buildDisplayRows, indentFoldEnds, shiftFoldsForChange } from './folds';

function source(lines: number): string[] {
  return Array.from({ length: lines }, (_, i) =>
    i % 10 === 0 ? `export function f${i}(x: number): string {` : i % 10 === 9 ? '}' : `  const v${i} = "s" + x * ${i}; // line ${i}`,
  );
}

const LINES = source(20_000);
const ENDS = indentFoldEnds(LINES);
const COLLAPSED = new Set(Array.from({ length: 200 }, (_, i) => i * 100));
const ROWS = buildDisplayRows(LINES, ENDS, COLLAPSED);
const SHOWN = ROWS.map((r) => r.text).join('\n');
const TYPED_AT = SHOWN.length >> 1;
const TYPED = SHOWN.slice(0, TYPED_AT) + 'x' + SHOWN.slice(TYPED_AT);
const BIG = source(46_000).join('\n'); // about 2 MB

describe('per keystroke, 20,000 lines', () => {
  bench('split the text into lines', () => {
    LINES.join('\n').split('\n');
  });
  bench('indentFoldEnds', () => {
    indentFoldEnds(LINES);
  });
  bench('buildDisplayRows with 200 collapsed blocks', () => {
    buildDisplayRows(LINES, ENDS, COLLAPSED);
  });
  bench('applyFoldedEdit of one typed character', () => {
    applyFoldedEdit(LINES, ROWS, TYPED, COLLAPSED, TYPED_AT + 1);
  });
  bench('shiftFoldsForChange after one line inserted', () => {
    shiftFoldsForChange(COLLAPSED, LINES, ['new', ...LINES]);
  });
});

describe('find in 2 MB', () => {
  bench('findMatches, ignoring case', () => {
    findMatches(BIG, 'line 4321', false);
  });
});
