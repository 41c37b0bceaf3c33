import { describe, expect, it } from 'vitest';
import { formatDirSize, isPlainFolderName, lastPathComponent, nextSort, sortEntries, type DirEntry, type DirSort } from './dirEntries';

const e = (name: string, type: 'dir' | 'file', size = 0, mtime = ''): DirEntry => ({ name, path: '/' + name, type, size, mtime });
const entries = [
  e('b.txt', 'file', 10, '2024-01-02T00:00:00Z'),
  e('src', 'dir', 4096, '2024-01-01T00:00:00Z'),
  e('a.txt', 'file', 10, 'not a time'),
  e('file10', 'file', 5, '2024-01-03T00:00:00Z'),
  e('file2', 'file', 500, '2024-01-01T00:00:00Z'),
  e('Docs', 'dir', 0, '2023-01-01T00:00:00Z'),
];
const names = (sort: DirSort | null) => sortEntries(entries, sort).map((x) => x.name);

describe('picker order', () => {
  it.each<[string, DirSort | null, string[]]>([
    ['none keeps the node order', null, ['b.txt', 'src', 'a.txt', 'file10', 'file2', 'Docs']],
    ['name up: folders first, case ignored, 2 before 10', { key: 'name', dir: 1 }, ['Docs', 'src', 'a.txt', 'b.txt', 'file2', 'file10']],
    ['name down: folders still first', { key: 'name', dir: -1 }, ['src', 'Docs', 'file10', 'file2', 'b.txt', 'a.txt']],
    ['size up: equal sizes by name', { key: 'size', dir: 1 }, ['Docs', 'src', 'file10', 'a.txt', 'b.txt', 'file2']],
    ['size down: folders first, ties by name', { key: 'size', dir: -1 }, ['src', 'Docs', 'file2', 'a.txt', 'b.txt', 'file10']],
    ['time up: an unparsable time counts as 0', { key: 'time', dir: 1 }, ['Docs', 'src', 'a.txt', 'file2', 'b.txt', 'file10']],
  ])('%s', (_, sort, want) => expect(names(sort)).toEqual(want));

  it('a new column sorts up, the same column flips', () => {
    expect(nextSort(null, 'size')).toEqual({ key: 'size', dir: 1 });
    expect(nextSort({ key: 'size', dir: 1 }, 'size')).toEqual({ key: 'size', dir: -1 });
    expect(nextSort({ key: 'size', dir: -1 }, 'name')).toEqual({ key: 'name', dir: 1 });
  });
});

describe('picker texts', () => {
  it.each([
    [-1, '-'],
    [Number.NaN, '-'],
    [undefined, '-'],
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [5 * 1024 * 1024, '5.0 MB'],
    [3.25 * 1024 ** 3, '3.3 GB'],
  ])('size %j → %j', (bytes, want) => expect(formatDirSize(bytes)).toBe(want));

  it.each([
    ['/home/me/proj/', 'proj'],
    ['C:\\work\\site\\\\', 'site'],
    ['/home/me/a b', 'a b'],
    ['/', ''],
  ])('last component of %j is %j', (path, want) => expect(lastPathComponent(path)).toBe(want));

  it.each([
    ['notes', true],
    ['my folder', true],
    ['', false],
    ['..', false],
    ['a/b', false],
    ['a\\b', false],
    ['../up', false],
    ['x..y', false],
  ])('folder name %j allowed: %s', (name, want) => expect(isPlainFolderName(name)).toBe(want));
});
