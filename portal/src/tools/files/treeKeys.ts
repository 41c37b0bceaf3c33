// Where the tree's keys move the focus: arrows, Home and End through the visible entries; Right and Left
// into a folder and out to its parent; typed letters to the next entry whose name begins with them.

import { parentOf } from './names';
import type { TreeEntry, TreeRow } from './treeModel';

export type EntryRow = Extract<TreeRow, { kind: 'entry' }>;

/** What a navigation key asks for: the focus on another entry, or a folder opened or closed. */
export type TreeKeyMove = { focus: string } | { expand: string } | { collapse: string };

/** The entry rows among `rows`, in order. */
export function entryRows(rows: readonly TreeRow[]): EntryRow[] {
  return rows.filter((r): r is EntryRow => r.kind === 'entry');
}

/**
 * The move a navigation key makes from the entry `focus` (null: none has the focus yet, so every key lands
 * on the first entry). Null for a key that moves nothing here.
 */
export function treeKeyMove(entries: readonly EntryRow[], expanded: ReadonlySet<string>, focus: string | null, key: string): TreeKeyMove | null {
  if (entries.length === 0) return null;
  const at = focus === null ? -1 : entries.findIndex((r) => r.entry.path === focus);
  if (at < 0) return { focus: entries[0]!.entry.path };
  const here = entries[at]!;
  const to = (i: number) => ({ focus: entries[i]!.entry.path });
  switch (key) {
    case 'ArrowDown':
      return at + 1 < entries.length ? to(at + 1) : null;
    case 'ArrowUp':
      return at > 0 ? to(at - 1) : null;
    case 'Home':
      return at > 0 ? to(0) : null;
    case 'End':
      return at < entries.length - 1 ? to(entries.length - 1) : null;
    case 'ArrowRight': {
      if (here.entry.type !== 'dir') return null;
      if (!expanded.has(here.entry.path)) return { expand: here.entry.path };
      const next = entries[at + 1];
      return next && next.depth > here.depth ? { focus: next.entry.path } : null;
    }
    case 'ArrowLeft': {
      if (here.entry.type === 'dir' && expanded.has(here.entry.path)) return { collapse: here.entry.path };
      const parent = parentOf(here.entry.path);
      return parent !== '' && entries.some((r) => r.entry.path === parent) ? { focus: parent } : null;
    }
    default:
      return null;
  }
}

/**
 * The entry that typing `typed` finds: the first whose name begins with it (ignoring case), looking from
 * the entry after `focus` round to the focus itself; a longer text may stay on the focus when it still fits.
 */
export function typeAheadMatch(entries: readonly { entry: TreeEntry }[], focus: string | null, typed: string): string | null {
  if (typed === '' || entries.length === 0) return null;
  const text = typed.toLocaleLowerCase();
  const at = focus === null ? -1 : entries.findIndex((r) => r.entry.path === focus);
  // A first letter looks past the focus, so pressing it again walks the entries that begin with it.
  const start = typed.length > 1 && at >= 0 ? at : at + 1;
  for (let i = 0; i < entries.length; i++) {
    const row = entries[(start + i) % entries.length]!;
    if (row.entry.name.toLocaleLowerCase().startsWith(text)) return row.entry.path;
  }
  return null;
}
