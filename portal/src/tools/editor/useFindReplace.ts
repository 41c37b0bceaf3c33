// The find, replace and go-to state of an editor. The editor supplies the text and how to show a range;
// the bars (FindBar, GotoBar) are drawn from what this returns.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import type { CommitOptions } from './useUndoHistory';
import { clampGotoLine, findMatches, firstMatchFrom, offsetOfLine, stepMatch, type TextMatch } from './find';

export interface FindReplaceOptions {
  text: string;
  editable: boolean;
  lineCount: number;
  onTextChange: (next: string, options?: CommitOptions) => void;
  /** Focus the text area, select start..end and scroll it into view. */
  reveal: (start: number, end: number) => void;
  /** Runs before the find bar opens; true when it changed the text shown (folds expanded). */
  beforeOpen?: () => boolean;
  readSelection?: () => { start: number; end: number } | null;
  /** Go to a 1-based line; by default the caret goes to the line's start in `text`. */
  gotoLineOverride?: (line: number) => void;
}

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey?: boolean;
  preventDefault: () => void;
  stopPropagation: () => void;
}

export interface FindReplace {
  open: boolean;
  replaceShown: boolean;
  query: string;
  replacement: string;
  caseSensitive: boolean;
  matches: TextMatch[];
  current: number;
  gotoOpen: boolean;
  gotoValue: string;
  queryRef: RefObject<HTMLInputElement>;
  gotoRef: RefObject<HTMLInputElement>;
  openFind: (withReplace?: boolean) => void;
  closeFind: () => void;
  openGoto: () => void;
  closeGoto: () => void;
  setQuery: (q: string) => void;
  setReplacement: (r: string) => void;
  setGotoValue: (v: string) => void;
  toggleCase: () => void;
  toggleReplace: () => void;
  step: (dir: 1 | -1) => void;
  replaceCurrent: () => void;
  replaceAll: () => void;
  gotoLine: () => void;
  handleShortcut: (e: KeyLike) => boolean;
}

export function useFindReplace(options: FindReplaceOptions): FindReplace {
  const { text, editable, lineCount } = options;
  const opts = useRef(options);
  opts.current = options;

  const [open, setOpen] = useState(false);
  const [replaceShown, setReplaceShown] = useState(false);
  const [query, setQueryState] = useState('');
  const [replacement, setReplacement] = useState('');
  const [caseSensitive, setCaseSensitive] = useState(false);
  const [index, setIndex] = useState(0);
  const [gotoOpen, setGotoOpen] = useState(false);
  const [gotoValue, setGotoValueState] = useState('');
  const queryRef = useRef<HTMLInputElement>(null);
  const gotoRef = useRef<HTMLInputElement>(null);
  // After a replacement: the offset the next current match starts from, once the new text arrives.
  const pendingFrom = useRef<number | null>(null);
  const focusQuery = useRef(false);
  const focusGoto = useRef(false);

  const matches = useMemo(() => (open ? findMatches(text, query, caseSensitive) : []), [open, text, query, caseSensitive]);
  const current = matches.length === 0 ? 0 : Math.min(index, matches.length - 1);

  useEffect(() => {
    if (pendingFrom.current === null) return;
    const from = pendingFrom.current;
    pendingFrom.current = null;
    const i = firstMatchFrom(matches, from);
    setIndex(i);
    if (matches[i]) opts.current.reveal(matches[i].start, matches[i].end);
  }, [matches]);

  useEffect(() => {
    if (!focusQuery.current || !open) return;
    focusQuery.current = false;
    queryRef.current?.focus();
    queryRef.current?.select();
  });

  const show = useCallback((m: TextMatch | undefined) => {
    if (m) opts.current.reveal(m.start, m.end);
  }, []);

  const openFind = useCallback(
    (withReplace = false) => {
      const expanded = opts.current.beforeOpen?.() ?? false;
      if (!expanded) {
        const sel = opts.current.readSelection?.();
        if (sel && sel.end > sel.start) {
          const picked = opts.current.text.slice(sel.start, sel.end);
          if (!picked.includes('\n')) {
            setQueryState(picked);
            setIndex(0);
          }
        }
      }
      setOpen(true);
      if (withReplace && opts.current.editable) setReplaceShown(true);
      focusQuery.current = true;
      // Already open: the effect above does not run without a render.
      queryRef.current?.focus();
      queryRef.current?.select();
    },
    [],
  );

  const closeFind = useCallback(() => {
    setOpen(false);
    setReplaceShown(false);
  }, []);

  const setQuery = useCallback((q: string) => {
    setQueryState(q);
    setIndex(0);
  }, []);

  const step = useCallback(
    (dir: 1 | -1) => {
      if (matches.length === 0) return;
      const next = stepMatch(matches, current, dir);
      setIndex(next);
      show(matches[next]);
    },
    [matches, current, show],
  );

  const replaceCurrent = useCallback(() => {
    const m = matches[current];
    if (!m || !opts.current.editable) return;
    const t = opts.current.text;
    const next = t.slice(0, m.start) + replacement + t.slice(m.end);
    pendingFrom.current = m.start + replacement.length;
    opts.current.onTextChange(next, { coalesce: false });
  }, [matches, current, replacement]);

  const replaceAll = useCallback(() => {
    if (matches.length === 0 || !opts.current.editable) return;
    const t = opts.current.text;
    const parts: string[] = [];
    let at = 0;
    for (const m of matches) {
      parts.push(t.slice(at, m.start), replacement);
      at = m.end;
    }
    parts.push(t.slice(at));
    opts.current.onTextChange(parts.join(''), { coalesce: false });
  }, [matches, replacement]);

  // The go-to field takes the focus in the commit that shows it, not a frame later: the digits typed right
  // after the shortcut would otherwise go into the text. A bar already open takes it at once.
  const openGoto = useCallback(() => {
    setGotoOpen(true);
    setGotoValueState('');
    if (gotoRef.current) gotoRef.current.focus();
    else focusGoto.current = true;
  }, []);

  useLayoutEffect(() => {
    if (!focusGoto.current || !gotoOpen) return;
    focusGoto.current = false;
    gotoRef.current?.focus();
  });

  const closeGoto = useCallback(() => setGotoOpen(false), []);

  const setGotoValue = useCallback((v: string) => setGotoValueState(v.replace(/\D/g, '')), []);

  const gotoLine = useCallback(() => {
    const line = clampGotoLine(gotoValue, lineCount);
    if (line === null) return;
    setGotoOpen(false);
    if (opts.current.gotoLineOverride) opts.current.gotoLineOverride(line);
    else {
      const at = offsetOfLine(opts.current.text, line - 1);
      opts.current.reveal(at, at);
    }
  }, [gotoValue, lineCount]);

  const handleShortcut = useCallback(
    (e: KeyLike): boolean => {
      const mod = e.ctrlKey || e.metaKey;
      const key = e.key.toLowerCase();
      let handled = true;
      if (mod && !e.shiftKey && key === 'f') openFind(false);
      else if (mod && !e.shiftKey && key === 'h' && opts.current.editable) openFind(true);
      else if (mod && !e.shiftKey && key === 'g') openGoto();
      else if (e.key === 'Escape' && gotoOpen) closeGoto();
      else if (e.key === 'Escape' && open) closeFind();
      else handled = false;
      if (handled) {
        e.preventDefault();
        e.stopPropagation();
      }
      return handled;
    },
    [openFind, openGoto, closeGoto, closeFind, gotoOpen, open],
  );

  return {
    open,
    replaceShown: replaceShown && editable,
    query,
    replacement,
    caseSensitive,
    matches,
    current,
    gotoOpen,
    gotoValue,
    queryRef,
    gotoRef,
    openFind,
    closeFind,
    openGoto,
    closeGoto,
    setQuery,
    setReplacement,
    setGotoValue,
    toggleCase: useCallback(() => setCaseSensitive((c) => !c), []),
    toggleReplace: useCallback(() => setReplaceShown((r) => !r), []),
    step,
    replaceCurrent,
    replaceAll,
    gotoLine,
    handleShortcut,
  };
}
