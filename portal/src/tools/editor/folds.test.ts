import { describe, expect, it } from 'vitest';
import { applyFoldedEdit, buildDisplayRows, commonEnds, indentFoldEnds, rowOfLine, shiftFolds, FOLD_PLACEHOLDER as P } from './folds';

describe('indentFoldEnds', () => {
  it.each([
    ['a block ends at its last indented line', ['if x:', '  a', '  b', 'c'], [2, 1, 2, 3]],
    ['nested blocks', ['f {', '  g {', '    x', '  }', '}'], [3, 2, 2, 3, 4]],
    ['blank lines neither fold nor end a block', ['a', '  b', '', '  c', 'd'], [3, 1, 2, 3, 4]],
    ['trailing blanks do not belong to the block', ['a', '  b', '', ''], [1, 1, 2, 3]],
    ['a tab counts as one', ['a', '\tb', ' c'], [2, 1, 2]],
    ['equal indentation never folds', ['a', 'b', 'c'], [0, 1, 2]],
    ['open heads end at the last non-blank line', ['a', '  b', '    c', ''], [2, 2, 2, 3]],
    ['empty text', [''], [0]],
  ])('%s', (_name, lines, ends) => {
    expect(indentFoldEnds(lines)).toEqual(ends);
  });
});

describe('commonEnds and shiftFolds', () => {
  it.each([
    [['a', 'b', 'c'], ['a', 'x', 'c'], { prefix: 1, suffix: 1 }],
    [['a', 'a'], ['a', 'a', 'a'], { prefix: 2, suffix: 0 }],
    [['a', 'b'], ['b'], { prefix: 0, suffix: 1 }],
    [[], ['a'], { prefix: 0, suffix: 0 }],
  ])('commonEnds %j %j', (a, b, ends) => {
    expect(commonEnds(a, b)).toEqual(ends);
  });

  it.each([
    ['heads before stay, after move', [2, 10], 5, 4, 2, [2, 12]],
    ['heads inside go when the count changes', [5, 10], 5, 6, -1, [9]],
    ['heads inside stay when the count is unchanged', [5, 10], 5, 6, 0, [5, 10]],
    ['a pure insertion has no inside', [5], 5, 4, 3, [8]],
  ])('%s', (_n, heads, from, to, delta, expected) => {
    expect([...shiftFolds(new Set(heads), from, to, delta)].sort((x, y) => x - y)).toEqual(expected);
  });
});

// lines 0..5: a head at 1 with a block of 2..3
const LINES = ['top', 'def f():', '    one', '    two', 'end', 'last'];
const ENDS = indentFoldEnds(LINES);
const COLLAPSED = new Set([1]);
const ROWS = buildDisplayRows(LINES, ENDS, COLLAPSED);
const SHOWN = ['top', 'def f():', P, 'end', 'last'].join('\n');

describe('display rows', () => {
  it('shows one placeholder for a collapsed block, numbered by its last hidden line', () => {
    expect(ROWS.map((r) => r.text).join('\n')).toBe(SHOWN);
    expect(ROWS[2]).toMatchObject({ kind: 'fold', head: 1, first: 2, last: 3 });
    expect(rowOfLine(ROWS, 4)).toBe(3);
    expect(rowOfLine(ROWS, 3)).toBe(-1);
  });
});

describe('applyFoldedEdit', () => {
  const edit = (newText: string, caret?: number) => applyFoldedEdit(LINES, ROWS, newText, COLLAPSED, caret);

  it.each([
    ['typing on a visible line', SHOWN.replace('end', 'end!'), 'top\ndef f():\n    one\n    two\nend!\nlast', [1]],
    ['typing in the head keeps it collapsed', SHOWN.replace('f()', 'g()'), 'top\ndef g():\n    one\n    two\nend\nlast', [1]],
    ['two lines above the head move it down', 'x\ny\n' + SHOWN, 'x\ny\ntop\ndef f():\n    one\n    two\nend\nlast', [3]],
    ['a line under the placeholder goes after the block', SHOWN.replace(P + '\n', P + '\nnew\n'), 'top\ndef f():\n    one\n    two\nnew\nend\nlast', [1]],
    ['the head and its placeholder deleted remove the hidden lines', 'top\nend\nlast', 'top\nend\nlast', []],
    ['deleting everything', '', '', []],
  ])('%s', (_n, newText, text, heads) => {
    const result = edit(newText);
    expect(result?.text).toBe(text);
    expect([...(result?.collapsed ?? [])]).toEqual(heads);
  });

  it.each([
    ['deleting the placeholder alone', SHOWN.replace(P, '')],
    ['typing into the placeholder row', SHOWN.replace(P, P + 'x')],
    ['joining the placeholder to the head', SHOWN.replace(':\n' + P, ':' + P)],
    ['replacing the placeholder', SHOWN.replace(P, 'z')],
  ])('%s is refused', (_n, newText) => {
    expect(edit(newText)).toBeNull();
  });

  it('a file line that is "⋯" itself stays text and never stands for a block', () => {
    const lines = ['def f():', '    a', P, 'b'];
    const collapsed = new Set([0]);
    const rows = buildDisplayRows(lines, indentFoldEnds(lines), collapsed);
    const shown = rows.map((r) => r.text).join('\n');
    expect(shown).toBe(`def f():\n${P}\n${P}\nb`);
    // Deleting the real "⋯" line (caret at the end of the placeholder row) keeps the block.
    expect(applyFoldedEdit(lines, rows, `def f():\n${P}\nb`, collapsed, 10)?.text).toBe('def f():\n    a\nb');
    // Deleting the placeholder row and the head (caret at 0) removes the block, keeps the real line.
    expect(applyFoldedEdit(lines, rows, `${P}\nb`, collapsed, 0)?.text).toBe(`${P}\nb`);
    // Typing a "⋯" line of one's own adds text, not a block.
    expect(applyFoldedEdit(lines, rows, `${shown}\n${P}`, collapsed)?.text).toBe(`def f():\n    a\n${P}\nb\n${P}`);
  });
});
