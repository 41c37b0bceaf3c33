import { describe, expect, it } from 'vitest';
import { BadPathError, pastedFileName, typedName, typedPath } from './names';
import { groupSearchHits, splitHitText } from './search';
import { entryRows, treeKeyMove, typeAheadMatch } from './treeKeys';
import { clickSelection, copyDestination, menuPosition, movablePaths, targetFolder, visibleRows, type TreeEntry } from './treeModel';

const d = (path: string): TreeEntry => ({ name: path.split('/').pop()!, path, type: 'dir' });
const f = (path: string): TreeEntry => ({ name: path.split('/').pop()!, path, type: 'file' });

describe('names', () => {
  it.each([
    [{ name: 'a/b\\shot.png ', type: 'image/png' }, 'shot.png'],
    [{ name: '', type: 'image/png' }, 'pasted-1700000000000-0000.png'],
    [{ name: '  ', type: 'image/jpeg' }, 'pasted-1700000000000-0000.jpg'],
    [{ name: '', type: 'image/svg+xml' }, 'pasted-1700000000000-0000.svg+xml'],
    [{ name: '', type: 'application/pdf' }, 'pasted-1700000000000-0000.bin'],
    [{ name: '', type: 'image/../../x' }, 'pasted-1700000000000-0000.bin'],
  ])('pastedFileName(%j) = %s', (file, name) => {
    expect(pastedFileName(file, 1_700_000_000_000, () => 0)).toBe(name);
  });

  it('gives an unnamed screenshot four base-36 characters after the time', () => {
    expect(pastedFileName({ name: '', type: 'image/png' }, 5)).toMatch(/^pasted-5-[0-9a-z]{4}\.png$/);
  });

  it.each([
    ['', 'src/a.ts', 'src/a.ts'],
    ['docs', ' notes/x.md ', 'docs/notes/x.md'],
    ['docs', './a//b\\c.txt', 'docs/a/b/c.txt'],
  ])('typedPath(%s, %s) = %s', (folder, text, path) => {
    expect(typedPath(folder, text)).toBe(path);
  });

  it.each(['../x', 'a/../../x', '/etc/passwd', '\\\\server\\share', 'C:\\x', 'c:x', '', ' / ', '.'])('typedPath refuses %j', (text) => {
    expect(() => typedPath('docs', text)).toThrow(BadPathError);
  });

  it.each([
    ['new.txt', 'new.txt'],
    [' spaced name ', 'spaced name'],
  ])('typedName(%j) = %s', (text, name) => expect(typedName(text)).toBe(name));

  it.each(['a/b', 'a\\b', '..', '.', ' '])('typedName refuses %j', (text) => {
    expect(() => typedName(text)).toThrow(BadPathError);
  });
});

describe('search hits', () => {
  it('groups hits by path in first-appearance order', () => {
    const hits = [
      { path: 'b.ts', line: 3, text: 'x' },
      { path: 'a.ts', line: 1, text: 'y' },
      { path: 'b.ts', line: 9, text: 'z' },
    ];
    expect(groupSearchHits(hits).map((g) => [g.path, g.hits.map((h) => h.line)])).toEqual([
      ['b.ts', [3, 9]],
      ['a.ts', [1]],
    ]);
  });

  const marked = (text: string, ranges: Array<{ start?: unknown; end?: unknown }>) =>
    splitHitText(text, ranges).map((p) => (p.marked ? `[${p.text}]` : p.text)).join('|');
  it.each([
    ['hello world', [{ start: 6, end: 11 }], 'hello |[world]'],
    ['hello world', [{ start: 6, end: 8 }, { start: 0, end: 2 }], '[he]|llo |[wo]|rld'],
    ['abcdef', [{ start: 1, end: 3 }, { start: 3, end: 5 }], 'a|[bcde]|f'],
    ['abcdef', [{ start: 1, end: 4 }, { start: 2, end: 3 }], 'a|[bcd]|ef'],
    ['abc', [{ start: -5, end: 99 }], '[abc]'],
    ['abc', [{ start: 2, end: 2 }, { start: 'x', end: 3 }, { start: Infinity, end: 9 }, {}], 'abc'],
    ['', [{ start: 0, end: 3 }], ''],
  ])('splitHitText(%s, %j) = %s', (text, ranges, out) => {
    expect(marked(text, ranges)).toBe(out);
  });
});

describe('tree rules', () => {
  const listings = new Map<string, TreeEntry[]>([
    ['', [d('src'), d('docs'), f('README.md')]],
    ['src', [d('src/lib'), f('src/a.ts'), f('src/b.ts')]],
    ['src/lib', [f('src/lib/c.ts')]],
    ['docs', []],
  ]);

  it('shows folders only while expanded, with hints for empty and loading folders', () => {
    const rows = visibleRows(listings, new Set(['', 'src', 'docs', 'tmp']), new Set(['tmp']));
    expect(rows.map((r) => (r.kind === 'entry' ? `${r.depth}:${r.entry.path}` : `${r.depth}:${r.kind}:${r.dir}`))).toEqual([
      '0:src',
      '1:src/lib',
      '1:src/a.ts',
      '1:src/b.ts',
      '0:docs',
      '1:empty:docs',
      '0:README.md',
    ]);
    expect(visibleRows(listings, new Set(['', 'src/lib']), new Set()).map((r) => (r.kind === 'entry' ? r.entry.path : r.kind))).toEqual(['src', 'docs', 'README.md']);
  });

  const order = ['src', 'src/lib', 'src/a.ts', 'src/b.ts', 'docs', 'README.md'];
  it.each([
    ['plain click', { selected: ['docs'], anchor: 'docs' }, 'src/a.ts', {}, ['src/a.ts'], 'src/a.ts', true],
    ['ctrl adds', { selected: ['docs'], anchor: 'docs' }, 'src/a.ts', { ctrl: true }, ['docs', 'src/a.ts'], 'src/a.ts', false],
    ['ctrl removes, anchor to the last left', { selected: ['docs', 'src/a.ts', 'src'], anchor: 'src' }, 'src', { ctrl: true }, ['docs', 'src/a.ts'], 'src/a.ts', false],
    ['ctrl removes the only one', { selected: ['docs'], anchor: 'docs' }, 'docs', { ctrl: true }, [], null, false],
    ['shift after ctrl runs from the anchor', { selected: ['src', 'src/b.ts'], anchor: 'src/b.ts' }, 'src/lib', { shift: true }, ['src/lib', 'src/a.ts', 'src/b.ts'], 'src/b.ts', false],
    ['shift downwards', { selected: ['src/lib'], anchor: 'src/lib' }, 'README.md', { shift: true }, ['src/lib', 'src/a.ts', 'src/b.ts', 'docs', 'README.md'], 'src/lib', false],
    ['shift with the anchor out of view falls through', { selected: ['x/y'], anchor: 'x/y' }, 'docs', { shift: true }, ['docs'], 'docs', true],
    ['shift without an anchor is a plain click', { selected: [], anchor: null }, 'docs', { shift: true }, ['docs'], 'docs', true],
    ['shift on the anchor itself is a plain click', { selected: ['docs'], anchor: 'docs' }, 'docs', { shift: true }, ['docs'], 'docs', true],
  ] as const)('%s', (_name, sel, path, mods, selected, anchor, plain) => {
    const out = clickSelection({ selected: [...sel.selected], anchor: sel.anchor }, path, mods, order);
    expect(out).toEqual({ selection: { selected, anchor }, plain });
  });

  it.each([
    [[], ''],
    [['README.md'], ''],
    [['src/a.ts'], 'src'],
    [['src/a.ts', 'src/lib'], 'src/lib'],
    [['src/lib/c.ts'], 'src/lib'],
  ])('targetFolder(%j) = %j', (selected, folder) => {
    expect(targetFolder(listings, selected)).toBe(folder);
  });

  it.each([
    ['src', ['src'], ''],
    ['src/lib', ['src'], ''],
    ['src/lib', ['src/lib', 'docs'], 'src'],
    ['docs', ['src/a.ts'], 'docs'],
    ['srcx', ['src'], 'srcx'],
    ['a/b/c', ['a/b/c', 'a'], ''],
  ])('copyDestination(%s, %j) = %j', (dest, paths, out) => {
    expect(copyDestination(dest, paths)).toBe(out);
  });

  it.each([
    [['src'], 'src', []],
    [['src'], 'src/lib', []],
    [['src/a.ts', 'docs'], 'src', ['docs']],
    [['src/lib', 'README.md'], 'docs', ['src/lib', 'README.md']],
    [['src'], 'srcx', ['src']],
  ])('movablePaths(%j, %s) = %j', (paths, dest, out) => {
    expect(movablePaths(paths, dest)).toEqual(out);
  });

  it.each([
    [100, 100, { left: 100, top: 100 }],
    [950, 100, { left: 760, top: 100 }],
    [100, 700, { left: 100, top: 500 }],
    [50, 750, { left: 50, top: 550 }],
    [120, 790, { left: 120, top: 590 }],
  ])('a 190 × 200 menu at (%i, %i) in 1000 × 800 opens at %j', (x, y, place) => {
    expect(menuPosition(x, y, 190, 200, { width: 1000, height: 800 })).toEqual(place);
  });
});

describe('tree keys', () => {
  const listings = new Map<string, TreeEntry[]>([
    ['', [d('src'), d('docs'), f('README.md')]],
    ['src', [d('src/lib'), f('src/a.ts')]],
    ['src/lib', [f('src/lib/c.ts')]],
    ['docs', []],
  ]);
  // src (open) > lib (closed), a.ts; docs (open, empty); README.md
  const expanded = new Set(['', 'src', 'docs']);
  const entries = entryRows(visibleRows(listings, expanded, new Set()));

  it.each([
    ['Down to the next row', 'src', 'ArrowDown', { focus: 'src/lib' }],
    ['Down stops at the end', 'README.md', 'ArrowDown', null],
    ['Up past a folder\'s rows', 'docs', 'ArrowUp', { focus: 'src/a.ts' }],
    ['Up stops at the top', 'src', 'ArrowUp', null],
    ['Home', 'src/a.ts', 'Home', { focus: 'src' }],
    ['End', 'src', 'End', { focus: 'README.md' }],
    ['Right opens a closed folder', 'src/lib', 'ArrowRight', { expand: 'src/lib' }],
    ['Right enters an open folder', 'src', 'ArrowRight', { focus: 'src/lib' }],
    ['Right on an open empty folder stays', 'docs', 'ArrowRight', null],
    ['Right on a file stays', 'src/a.ts', 'ArrowRight', null],
    ['Left closes an open folder', 'src', 'ArrowLeft', { collapse: 'src' }],
    ['Left from a closed folder to its parent', 'src/lib', 'ArrowLeft', { focus: 'src' }],
    ['Left from a file to its parent', 'src/a.ts', 'ArrowLeft', { focus: 'src' }],
    ['Left at the top level stays', 'README.md', 'ArrowLeft', null],
    ['no focus yet: any key lands on the first row', null, 'End', { focus: 'src' }],
    ['a focus that left the view starts over', 'gone.txt', 'ArrowDown', { focus: 'src' }],
    ['other keys move nothing', 'src', 'x', null],
  ])('%s', (_name, focus, key, move) => {
    expect(treeKeyMove(entries, expanded, focus, key)).toEqual(move);
  });

  it.each([
    ['a letter finds the next name after the focus', 'src', 'd', 'docs'],
    ['the same letter again walks on, round the end', 'src/a.ts', 's', 'src'],
    ['case is ignored', 'src', 'RE', 'README.md'],
    ['a longer text may stay on the focus', 'README.md', 're', 'README.md'],
    ['nothing fits', 'src', 'zz', null],
  ])('type-ahead: %s', (_name, focus, typed, found) => {
    expect(typeAheadMatch(entries, focus, typed)).toBe(found);
  });
});
