// The tree's pure rules: which rows show, what a click selects, which folder an action targets, where a
// copy lands and what may move where.

import { punctuation } from '../../i18n';
import { formatLabel, type ConsoleLabels } from '../../ui/labels';
import { isSameOrInside, parentOf } from './names';

export interface TreeEntry {
  name: string;
  path: string;
  type: 'dir' | 'file';
}

/** Listings by folder path; an absent folder is not loaded. */
export type Listings = ReadonlyMap<string, readonly TreeEntry[]>;

export type TreeRow =
  /** `pos` (from 1) and `size`: the entry's place among its folder's entries, for a screen reader. */
  | { kind: 'entry'; entry: TreeEntry; depth: number; pos: number; size: number }
  | { kind: 'loading'; dir: string; depth: number }
  | { kind: 'empty'; dir: string; depth: number };

/**
 * The rows in view: depth first from the root through the stored listings, into a folder only when it is
 * expanded, entries in the node's order; an expanded folder being loaded or empty shows a hint row.
 */
export function visibleRows(listings: Listings, expanded: ReadonlySet<string>, loading: ReadonlySet<string>): TreeRow[] {
  const rows: TreeRow[] = [];
  const walk = (dir: string, depth: number) => {
    const list = listings.get(dir);
    if (!list) {
      if (loading.has(dir) && dir !== '') rows.push({ kind: 'loading', dir, depth });
      return;
    }
    if (list.length === 0 && dir !== '') rows.push({ kind: 'empty', dir, depth });
    for (let i = 0; i < list.length; i++) {
      const entry = list[i]!;
      rows.push({ kind: 'entry', entry, depth, pos: i + 1, size: list.length });
      if (entry.type === 'dir' && expanded.has(entry.path)) walk(entry.path, depth + 1);
    }
  };
  walk('', 0);
  return rows;
}

export interface Selection {
  selected: string[];
  anchor: string | null;
}

export interface ClickMods {
  shift?: boolean;
  /** Ctrl, or Cmd on a Mac. */
  ctrl?: boolean;
}

/**
 * The selection after a click on `path`, and whether it was a plain click (which opens a file or toggles
 * a folder). Shift selects the visible run from the anchor when both are in view; Ctrl toggles one path.
 */
export function clickSelection(sel: Selection, path: string, mods: ClickMods, order: readonly string[]): { selection: Selection; plain: boolean } {
  if (mods.shift && sel.anchor !== null && sel.anchor !== path) {
    const from = order.indexOf(sel.anchor);
    const to = order.indexOf(path);
    if (from >= 0 && to >= 0) {
      const [a, b] = from < to ? [from, to] : [to, from];
      return { selection: { selected: order.slice(a, b + 1), anchor: sel.anchor }, plain: false };
    }
  }
  if (mods.ctrl) {
    if (sel.selected.includes(path)) {
      const selected = sel.selected.filter((p) => p !== path);
      return { selection: { selected, anchor: selected[selected.length - 1] ?? null }, plain: false };
    }
    return { selection: { selected: [...sel.selected, path], anchor: path }, plain: false };
  }
  return { selection: { selected: [path], anchor: path }, plain: true };
}

/** Whether a path names a folder in any listing. */
export function isFolder(listings: Listings, path: string): boolean {
  const list = listings.get(parentOf(path));
  return list?.some((e) => e.path === path && e.type === 'dir') ?? false;
}

/**
 * The folder an action on the selection targets: the last selected path when it is a folder, else its
 * parent; the root with nothing selected.
 */
export function targetFolder(listings: Listings, selected: readonly string[]): string {
  const last = selected[selected.length - 1];
  if (last === undefined) return '';
  return isFolder(listings, last) ? last : parentOf(last);
}

/** Where copied paths land: moved up while the destination is, or lies inside, one of them. */
export function copyDestination(dest: string, paths: readonly string[]): string {
  let out = dest;
  for (let changed = true; changed; ) {
    changed = false;
    for (const p of paths) {
      if (p !== '' && isSameOrInside(out, p)) {
        out = parentOf(p);
        changed = true;
      }
    }
  }
  return out;
}

/** The paths that can move into `dest`: never a folder into itself or below itself, nor into its own folder. */
export function movablePaths(paths: readonly string[], dest: string): string[] {
  return paths.filter((p) => p !== '' && !isSameOrInside(dest, p) && parentOf(p) !== dest);
}

/** The paths without those that lie inside another of them (moving a folder moves its contents). */
export function outermostPaths(paths: readonly string[]): string[] {
  return paths.filter((p) => !paths.some((q) => q !== p && isSameOrInside(p, q)));
}

/** The listings without `paths` and everything below them. */
export function dropListings(listings: Listings, paths: readonly string[]): Map<string, readonly TreeEntry[]> {
  const next = new Map(listings);
  for (const key of listings.keys()) if (paths.some((p) => p !== '' && isSameOrInside(key, p))) next.delete(key);
  return next;
}

/** The text naming what a delete removes: 「path」, or 「first」等 N 项, as the label set's language writes it. */
export function deleteNames(paths: readonly string[], labels: Pick<ConsoleLabels, 'lang' | 'ftDeleteOne' | 'ftDeleteSeveral'>): string {
  const name = paths[0] ?? '';
  return paths.length === 1
    ? formatLabel(labels.ftDeleteOne, { name })
    : formatLabel(labels.ftDeleteSeveral, { name, n: paths.length }, labels.lang);
}

/** Failures of a multi-path action: each path with its error ("path：error"), joined as the language joins clauses. */
export function failureText(failures: ReadonlyArray<{ path: string; message: string }>, lang: string): string {
  const p = punctuation(lang);
  return failures.map((f) => p.labelled(f.path, f.message)).join(p.clauses);
}

/** Where a menu of the given size opens at (x, y): to the left or upward when it would leave the window. */
export function menuPosition(x: number, y: number, width: number, height: number, view: { width: number; height: number }): { left: number; top: number } {
  const left = x + width + 8 > view.width ? Math.max(8, x - width) : x;
  const top = y + height + 8 > view.height ? Math.max(8, y - height) : y;
  return { left, top };
}
