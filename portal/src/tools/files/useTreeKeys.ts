// The tree by keyboard: one Tab stop (the tree itself) whose focused row is named by
// aria-activedescendant, so the focus survives rows scrolling out of the drawn range. Arrows, Home and End
// move the focus and the selection with it (Shift extends the run, Ctrl moves the focus alone); Right and
// Left open and close folders; Enter opens a file or toggles a folder; Space adds or removes the focused row;
// F2 renames, Delete deletes and Shift+F10 (or the menu key) opens the row's menu; letters jump by name.

import { useId, useMemo, useRef, useState, type Dispatch, type KeyboardEvent, type RefObject, type SetStateAction } from 'react';
import { entryRows, treeKeyMove, typeAheadMatch, type EntryRow } from './treeKeys';
import { clickSelection, type Selection, type TreeEntry, type TreeRow } from './treeModel';

// Letters typed within this long of each other make one name to look for.
const TYPE_AHEAD_MS = 700;

export interface TreeKeysHost {
  rows: readonly TreeRow[];
  expanded: ReadonlySet<string>;
  selection: Selection;
  setSelection: Dispatch<SetStateAction<Selection>>;
  /** The file open in the active tab: where the focus starts when nothing else is selected. */
  selectedPath: string | null;
  rowHeight: number;
  scroller: RefObject<HTMLDivElement>;
  toggle: (dir: string) => void;
  /** What a plain click on the entry does (select it alone, open the file or toggle the folder). */
  activate: (entry: TreeEntry) => void;
  rename: (path: string) => void;
  remove: (paths: string[]) => void;
  openMenu: (path: string, x: number, y: number) => void;
}

export function useTreeKeys({ rows, expanded, selection, setSelection, selectedPath, rowHeight, scroller, toggle, activate, rename, remove, openMenu }: TreeKeysHost) {
  const [focusPath, setFocusPath] = useState<string | null>(null);
  // Whether the last thing done in the tree was a key: the focused row is outlined then, not after a click.
  const [keyed, setKeyed] = useState(false);
  const typed = useRef({ text: '', at: 0 });
  const entries = useMemo(() => entryRows(rows), [rows]);

  // The focus stays where it was while its row is in view; else it starts on the selection, the open
  // file or the first entry.
  const focus = useMemo(() => {
    const has = (p: string | null | undefined): p is string => !!p && entries.some((r) => r.entry.path === p);
    if (has(focusPath)) return focusPath;
    const last = selection.selected[selection.selected.length - 1];
    if (has(last)) return last;
    if (has(selectedPath)) return selectedPath;
    return entries[0]?.entry.path ?? null;
  }, [entries, focusPath, selection.selected, selectedPath]);
  const focusIndex = focus === null ? -1 : rows.findIndex((r) => r.kind === 'entry' && r.entry.path === focus);

  const scrollTo = (path: string) => {
    const box = scroller.current;
    const index = rows.findIndex((r) => r.kind === 'entry' && r.entry.path === path);
    if (!box || index < 0) return;
    const top = index * rowHeight;
    if (top < box.scrollTop) box.scrollTop = top;
    else if (top + rowHeight > box.scrollTop + box.clientHeight) box.scrollTop = top + rowHeight - box.clientHeight;
  };

  const moveTo = (path: string, how: 'select' | 'extend' | 'focus') => {
    setFocusPath(path);
    scrollTo(path);
    if (how === 'select') setSelection({ selected: [path], anchor: path });
    else if (how === 'extend') {
      const order = entries.map((r) => r.entry.path);
      const from = selection.anchor ?? focus ?? path;
      setSelection(clickSelection({ selected: selection.selected, anchor: from }, path, { shift: true }, order).selection);
    }
  };

  const rowOf = (path: string | null): EntryRow | undefined => entries.find((r) => r.entry.path === path);

  const onKeyDown = (e: KeyboardEvent<HTMLElement>) => {
    // Keys meant for a control inside the tree (the empty tree's buttons) stay theirs.
    if (e.target !== e.currentTarget || e.altKey) return;
    setKeyed(true);
    // Typed letters make one name only while nothing else is pressed between them.
    if (e.key.length !== 1 || e.key === ' ') typed.current = { text: '', at: 0 };
    const ctrl = e.ctrlKey || e.metaKey;
    const move = treeKeyMove(entries, expanded, focus, e.key);
    if (move) {
      e.preventDefault();
      if ('focus' in move) moveTo(move.focus, e.shiftKey ? 'extend' : ctrl ? 'focus' : 'select');
      else toggle('expand' in move ? move.expand : move.collapse);
      return;
    }
    const row = rowOf(focus);
    if (!row) return;
    const path = row.entry.path;
    if (e.key === 'Enter' && !ctrl && !e.shiftKey) {
      e.preventDefault();
      activate(row.entry);
    } else if (e.key === ' ' && !e.shiftKey) {
      e.preventDefault();
      setSelection(clickSelection(selection, path, { ctrl: true }, []).selection);
    } else if (e.key === 'F2' && !ctrl && !e.shiftKey) {
      e.preventDefault();
      const chosen = selection.selected.length === 0 ? [path] : selection.selected;
      if (chosen.length === 1) rename(chosen[0]!);
    } else if (e.key === 'Delete' && !ctrl && !e.shiftKey) {
      e.preventDefault();
      remove(selection.selected.length === 0 ? [path] : [...selection.selected]);
    } else if (e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) {
      e.preventDefault();
      const el = document.getElementById(rowId(focusIndex));
      const box = el?.getBoundingClientRect();
      if (!selection.selected.includes(path)) setSelection({ selected: [path], anchor: path });
      openMenu(path, box ? box.left + 24 : 0, box ? box.bottom : 0);
    } else if (e.key.length === 1 && !ctrl && e.key !== ' ') {
      const now = Date.now();
      const text = (now - typed.current.at < TYPE_AHEAD_MS ? typed.current.text : '') + e.key;
      typed.current = { text, at: now };
      const found = typeAheadMatch(entries, focus, text);
      if (found) {
        e.preventDefault();
        moveTo(found, 'select');
      }
    }
  };

  const baseId = 'ft' + useId().replace(/:/g, '');
  /** The id of the row at `index`: what aria-activedescendant names. */
  const rowId = (index: number) => `${baseId}-${index}`;

  return {
    focus,
    focusIndex,
    keyed,
    rowId,
    onKeyDown,
    /** A click moves the focus to the clicked row and stops outlining it. */
    pointTo: (path: string) => {
      setFocusPath(path);
      setKeyed(false);
    },
  };
}
