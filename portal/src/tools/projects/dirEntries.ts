// The directory picker's pure parts: the order of a listing, the size column, the name a picked folder
// gives a new project, and which names a new folder may have.

import { lazyValue } from '../../lib/lazyValue';

export interface DirEntry {
  name: string;
  path: string;
  type: 'dir' | 'file' | string;
  size?: number;
  mtime?: string;
}

export interface DirListing {
  path: string;
  parent?: string;
  roots?: string[];
  entries: DirEntry[];
  truncated?: boolean;
  total?: number;
}

export interface DirSearchAnswer {
  entries: DirEntry[];
  truncated?: boolean;
  total?: number;
}

export type SortKey = 'name' | 'size' | 'time';
export interface DirSort {
  key: SortKey;
  dir: 1 | -1;
}

// Numeric, so "file2" comes before "file10"; base sensitivity, so case and accents do not split names.
const collator = lazyValue(() => new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' }));
const byName = (a: DirEntry, b: DirEntry) => collator().compare(a.name, b.name);
const timeOf = (e: DirEntry) => {
  const t = e.mtime ? Date.parse(e.mtime) : NaN;
  return Number.isNaN(t) ? 0 : t;
};
const sizeOf = (e: DirEntry) => (typeof e.size === 'number' && Number.isFinite(e.size) ? e.size : 0);

/** The entries in the chosen order (folders first), or as the node gave them without a choice. */
export function sortEntries(entries: readonly DirEntry[], sort: DirSort | null): DirEntry[] {
  if (!sort) return [...entries];
  const { key, dir } = sort;
  return [...entries].sort((a, b) => {
    const folders = (a.type === 'dir' ? 0 : 1) - (b.type === 'dir' ? 0 : 1);
    if (folders !== 0) return folders;
    if (key === 'size') return (sizeOf(a) - sizeOf(b)) * dir || byName(a, b);
    if (key === 'time') return (timeOf(a) - timeOf(b)) * dir || byName(a, b);
    return byName(a, b) * dir;
  });
}

/** A column click: a new column sorts up, the chosen one flips. */
export function nextSort(current: DirSort | null, key: SortKey): DirSort {
  return current && current.key === key ? { key, dir: current.dir === 1 ? -1 : 1 } : { key, dir: 1 };
}

const KIB = 1024;
const MIB = KIB * 1024;
const GIB = MIB * 1024;

export function formatDirSize(bytes: unknown): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return '-';
  if (bytes >= GIB) return (bytes / GIB).toFixed(1) + ' GB';
  if (bytes >= MIB) return (bytes / MIB).toFixed(1) + ' MB';
  if (bytes >= KIB) return (bytes / KIB).toFixed(1) + ' KB';
  return bytes + ' B';
}

/** The last component of a path, trailing separators ignored ("/a/b/" → "b", "C:\\x\\" → "x"). */
export function lastPathComponent(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, '');
  const at = Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\'));
  return trimmed.slice(at + 1);
}

/**
 * A new folder is made inside the listed one: its name is one plain component, never a path that could
 * reach elsewhere on the node.
 */
export function isPlainFolderName(name: string): boolean {
  const n = name.trim();
  return n !== '' && n !== '.' && n !== '..' && !/[\\/]/.test(n) && !n.includes('..') && !n.includes('\0');
}
