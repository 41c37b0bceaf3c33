// The source editor: a transparent text area over a highlighted copy of the same text, a gutter with line
// numbers and fold buttons, a match layer for find, and undo with typed characters coalesced into steps.
// The browser keeps caret, selection, IME and clipboard; everything else here is drawn from strings.

import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ChangeEvent,
  type ClipboardEvent,
  type CSSProperties,
  type KeyboardEvent,
} from 'react';
import { useLabels } from '../../ui/labels';
import { highlightCode, languageForFile } from '../../ui/markdown';
import { Icon } from '../../ui/widgets';
import { applyFoldedEdit, buildDisplayRows, indentFoldEnds, MAX_FOLD_LINES, shiftFoldsForChange, type DisplayRow } from './folds';
import { FIND_MARK_LIMIT, findHitsHtml, lineOfOffset, offsetOfLine } from './find';
import { splitHighlightedLines } from './highlightLines';
import { FindBar, GotoBar, withShortcut } from './FindBar';
import { useFindReplace } from './useFindReplace';
import { useUndoHistory } from './useUndoHistory';
import {
  lineFeeds,
  mergeSelection,
  selectionInWindow,
  selectionLeavesWindow,
  joinWindow,
  sliceWindow,
  spliceWindow,
  splitAtWindow,
  windowForView,
  type Selection,
  type TextWindow,
  type WindowParts,
  type WindowRows,
} from './textWindow';
import './codeEditor.css';

export const LINE_HEIGHT = 20;
const PAD_TOP = 12;
/** Above this many characters only the rows in view (and a margin) are highlighted: display only. */
export const WINDOWED_HIGHLIGHT_CHARS = 20_000;
const OVERSCAN_ROWS = 30;
/**
 * Above this many characters the text area holds only a window of rows around the view: the browser's work
 * per keystroke grows with what the text area holds, and a whole large file costs many frames.
 */
export const WINDOWED_TEXT_CHARS = 256 * 1024;
/** Rows the window holds above and below the view (or the caret) when it is placed. */
export const WINDOW_OVERSCAN_ROWS = 80;
/** The window is placed again once the view comes this close to one of its ends. */
const WINDOW_MARGIN_ROWS = 30;
/** Keys that move the caret from where it is (a caret scrolled out of the window is brought back first). */
const CARET_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End']);

export interface CodeEditorProps {
  value: string;
  onChange: (text: string) => void;
  /** Chooses the highlighting language. */
  filename?: string;
  readOnly?: boolean;
  minHeight?: number | string;
  /** A 1-based line to show and select. */
  revealLine?: number | null;
}

export function gutterWidth(lineCount: number): number {
  return 30 + 8 * String(Math.max(lineCount, 1)).length;
}

interface FoldState {
  text: string;
  collapsed: ReadonlySet<number>;
}

const NO_FOLDS: ReadonlySet<number> = new Set();

export function CodeEditor({ value, onChange, filename = '', readOnly = false, minHeight, revealLine }: CodeEditorProps) {
  const labels = useLabels();
  const areaRef = useRef<HTMLTextAreaElement>(null);
  const language = languageForFile(filename);
  // The window as the last keystroke left it (see below), with the text and window it was typed into.
  const spliced = useRef<{ display: string; parts: WindowParts; base: string; lineDelta: number } | null>(null);
  // The line count. A keystroke in a large text's window changes it by the window's change, so the whole
  // text is not searched for line feeds again.
  const counted = useRef<{ text: string; count: number } | null>(null);
  const lineCount = useMemo(() => {
    const prev = counted.current;
    const s = spliced.current;
    const count =
      prev && s && s.display === value && s.base === prev.text ? prev.count + s.lineDelta : lineFeeds(value) + 1;
    counted.current = { text: value, count };
    return count;
  }, [value]);
  const foldable = language !== 'plain' && lineCount <= MAX_FOLD_LINES;
  // A large text without folding is never split into lines: the rows drawn are cut from it as needed.
  const lines = useMemo(
    () => (foldable || value.length <= WINDOWED_TEXT_CHARS ? value.split('\n') : null),
    [foldable, value],
  );
  const ends = useMemo(() => (foldable && lines ? indentFoldEnds(lines) : null), [foldable, lines]);

  // Collapsed heads belong to one text; when another text arrives (undo, a reload) they follow its edit.
  const [folds, setFolds] = useState<FoldState>({ text: value, collapsed: NO_FOLDS });
  let collapsed = folds.collapsed;
  // Nothing collapsed: nothing to follow the text (comparing a large text would cost a keystroke's time).
  if (folds.collapsed.size > 0 && folds.text !== value) {
    collapsed =
      folds.collapsed.size === 0 || !lines ? NO_FOLDS : shiftFoldsForChange(folds.collapsed, folds.text.split('\n'), lines);
    setFolds({ text: value, collapsed });
  }
  if (!foldable) collapsed = NO_FOLDS;
  const hasCollapsed = collapsed.size > 0;

  // Rows differ from lines only while a block is collapsed; otherwise row i is line i.
  const rows = useMemo<DisplayRow[] | null>(
    () => (ends && lines && hasCollapsed ? buildDisplayRows(lines, ends, collapsed) : null),
    [lines, ends, collapsed, hasCollapsed],
  );
  const displayText = useMemo(() => (hasCollapsed && rows ? rows.map((r) => r.text).join('\n') : value), [hasCollapsed, rows, value]);
  const rowCount = rows ? rows.length : lineCount;

  const history = useUndoHistory(value, onChange);

  // The layers follow the text area's scroll at once (in the scroll event, before the frame is drawn), so
  // they never trail it by a frame; the rows in view (a state) may follow a frame later.
  const [view, setView] = useState({ top: 0, height: 600 });
  const bodyRef = useRef<HTMLDivElement>(null);
  // A large text's text area holds a window of rows (below) and sits in a scroller of the whole text's size;
  // that scroller then is what scrolls.
  const windowed = displayText.length > WINDOWED_TEXT_CHARS;
  const scrollerRef = useRef<HTMLDivElement>(null);
  const scrollBox = () => scrollerRef.current ?? areaRef.current;
  // The last scroll position seen. Renders reuse it rather than read it, since reading the text area's
  // scroll right after its value changed would force a layout in the middle of the keystroke.
  const scrolled = useRef({ top: 0, left: 0 });
  // A window just placed around the caret stays until the view has caught up with the caret's scroll.
  const holdWindow = useRef(false);
  const applyScroll = (read = true) => {
    const el = scrollBox();
    const body = bodyRef.current;
    if (!el || !body) return;
    if (read) scrolled.current = { top: el.scrollTop, left: el.scrollLeft };
    const { top, left } = scrolled.current;
    body.querySelectorAll<HTMLElement>('.cq-code-layer').forEach((layer) => {
      layer.style.transform = `translate(${-left}px, ${-top}px)`;
    });
    body.querySelectorAll<HTMLElement>('.cq-gutter-inner').forEach((inner) => {
      inner.style.transform = `translateY(${-top}px)`;
    });
  };
  useLayoutEffect(() => applyScroll(false));
  const scrollFrame = useRef(0);
  const syncView = () => {
    applyScroll();
    const el = scrollBox();
    holdWindow.current = false;
    if (el) setView((v) => (v.top === el.scrollTop && v.height === el.clientHeight ? v : { top: el.scrollTop, height: el.clientHeight }));
  };
  const onScroll = () => {
    applyScroll();
    if (scrollFrame.current) return;
    scrollFrame.current = requestAnimationFrame(() => {
      scrollFrame.current = 0;
      syncView();
    });
  };
  useLayoutEffect(() => {
    syncView();
    return () => cancelAnimationFrame(scrollFrame.current);
    // Measures once mounted (and when the scrolling element changes); later sizes arrive with scrolling or a resize.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [windowed]);
  useLayoutEffect(() => {
    const el = scrollBox();
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => syncView());
    observer.observe(el);
    return () => observer.disconnect();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [windowed]);

  // The window of a large text: the rows the text area holds. The text area sits at its first row's place in
  // the scroller, so every row keeps its place and the layers and the gutter need no change.
  const [winRows, setWinRows] = useState<WindowRows>({ from: 0, count: 2 * WINDOW_OVERSCAN_ROWS });
  const parts = useMemo<WindowParts | null>(() => {
    if (!windowed) return null;
    const s = spliced.current;
    if (s && s.parts.win.from === winRows.from && s.parts.win.count === winRows.count && s.display === displayText) return s.parts;
    return splitAtWindow(displayText, winRows);
  }, [windowed, displayText, winRows]);
  const win = parts?.win ?? null;
  const areaText = parts ? parts.text : displayText;
  // The selection in display offsets (it may reach outside the window), and what the text area was given of it.
  const sel = useRef<Selection>({ start: 0, end: 0 });
  const shown = useRef<Selection>({ start: 0, end: 0 });
  // The selection's moving end is its start (a selection made upwards).
  const backward = useRef(false);
  // The window whose text the text area holds now (set once it is committed).
  const placed = useRef<TextWindow | null>(null);
  const placedParts = useRef<WindowParts | null>(null);
  // A line to scroll into view once the window holding it is in the text area.
  const pendingRow = useRef<number | null>(null);
  // A mouse selection in progress: the window stays put, since moving it would end the drag.
  const dragging = useRef(false);

  /** The selection in display offsets, following what the browser did to the text area's selection. */
  const readSelection = (): Selection => {
    const el = areaRef.current;
    const w = placed.current;
    if (!el) return sel.current;
    const local = { start: el.selectionStart, end: el.selectionEnd };
    if (!w) return (sel.current = local);
    if (local.start !== shown.current.start || local.end !== shown.current.end) backward.current = el.selectionDirection === 'backward';
    sel.current = mergeSelection(sel.current, shown.current, local, w);
    shown.current = local;
    return sel.current;
  };

  /** Shows the selection's part inside the window in the text area. */
  const showSelection = (w: TextWindow) => {
    const el = areaRef.current;
    if (!el) return;
    const local = selectionInWindow(sel.current, w);
    el.setSelectionRange(local.start, local.end, backward.current ? 'backward' : 'forward');
    shown.current = local;
  };

  /** Scrolls a display row to the middle when it is out of view. */
  const scrollToRow = (line: number) => {
    const el = scrollBox();
    if (!el) return;
    const y = PAD_TOP + line * LINE_HEIGHT;
    if (y < el.scrollTop || y + LINE_HEIGHT > el.scrollTop + el.clientHeight) {
      el.scrollTop = Math.max(0, line * LINE_HEIGHT - el.clientHeight / 2);
    }
    syncView();
  };

  /** Places the window around a display row; false when it already holds the row well inside. */
  const moveWindowTo = (row: number): boolean => {
    const w = placed.current;
    const next = windowForView(row, row, rowCount, w, WINDOW_OVERSCAN_ROWS, WINDOW_MARGIN_ROWS);
    if (w && next.from === w.from && next.count === w.count) return false;
    setWinRows(next);
    return true;
  };

  /** The windowed text area is as wide as its longest row, so the scroller, not the text area, scrolls sideways. */
  const fitWidth = (el: HTMLTextAreaElement) => {
    if (el.scrollWidth > el.clientWidth) el.style.width = `${el.scrollWidth}px`;
    el.scrollTop = 0;
    el.scrollLeft = 0;
  };

  // A new window in the text area: its value was set, so the selection and the scroll are put back.
  useLayoutEffect(() => {
    const el = areaRef.current;
    const prev = placed.current;
    placed.current = win;
    placedParts.current = parts;
    if (!el || !win) return;
    if (prev === win) {
      // Unchanged, or placed by this editor during the event (placeWindowNow).
    } else if (spliced.current?.parts.win === win) {
      // Typed into: the browser placed the caret itself.
      shown.current = { start: el.selectionStart, end: el.selectionEnd };
      fitWidth(el);
    } else {
      // Another window: as wide as its longest row, and the selection put back.
      el.style.width = '';
      showSelection(win);
      fitWidth(el);
    }
    if (pendingRow.current !== null) {
      const row = pendingRow.current;
      pendingRow.current = null;
      el.focus({ preventScroll: true });
      scrollToRow(row);
    }
  });

  // The view moved (scrolling, a resize): the window follows it.
  useLayoutEffect(() => {
    if (!win || dragging.current || holdWindow.current) return;
    const first = Math.floor((view.top - PAD_TOP) / LINE_HEIGHT);
    const last = Math.ceil((view.top + view.height) / LINE_HEIGHT);
    const next = windowForView(first, last, rowCount, win, WINDOW_OVERSCAN_ROWS, WINDOW_MARGIN_ROWS);
    if (next === win) return;
    readSelection();
    setWinRows(next);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [win, view, rowCount]);

  useEffect(() => {
    const up = () => {
      if (!dragging.current) return;
      dragging.current = false;
      syncView();
    };
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', up);
    return () => {
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', up);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  /** The caret came near an end of the window (arrows, paging): the window is placed around it. */
  const followCaret = () => {
    const el = areaRef.current;
    const w = placed.current;
    if (!el || !w || dragging.current) return;
    // Only the user's moves: the selection this editor put in the text area itself moves nothing.
    if (el.selectionStart === shown.current.start && el.selectionEnd === shown.current.end) return;
    const s = readSelection();
    const focus = backward.current ? s.start : s.end;
    if (focus < w.start || focus > w.end) return;
    const row = w.from + lineFeeds(el.value.slice(0, focus - w.start));
    moveWindowTo(row);
  };

  /** Selects display offsets start..end and scrolls the line of `at` to the middle when it is out of view. */
  const reveal = useCallback(
    (start: number, end: number, text = displayText, at = start) => {
      const el = areaRef.current;
      if (!el) return;
      const line = lineOfOffset(text, at);
      if (windowed) {
        sel.current = { start, end };
        if (moveWindowTo(line)) {
          pendingRow.current = line;
          return;
        }
        el.focus({ preventScroll: true });
        if (placed.current) showSelection(placed.current);
      } else {
        el.focus({ preventScroll: true });
        el.setSelectionRange(start, end);
      }
      scrollToRow(line);
    },
    // The helpers read refs and the row count, which changes only with the text.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [displayText, windowed],
  );

  // A line to show once the folds hiding it are open: "caret" puts the caret at its start, "line" selects it.
  const pending = useRef<{ line: number; mode: 'caret' | 'line' } | null>(null);
  const expandAll = useCallback(() => setFolds({ text: value, collapsed: NO_FOLDS }), [value]);

  const showLine = useCallback(
    (line: number, mode: 'caret' | 'line') => {
      if (hasCollapsed) {
        pending.current = { line, mode };
        expandAll();
        return;
      }
      const last = Math.max(lineCount - 1, 0);
      const l = Math.min(Math.max(line, 0), last);
      const start = offsetOfLine(value, l);
      const lineEnd = value.indexOf('\n', start);
      const end = mode === 'line' ? (lineEnd < 0 ? value.length : lineEnd) : start;
      reveal(start, end, value);
    },
    [hasCollapsed, expandAll, lineCount, value, reveal],
  );

  useLayoutEffect(() => {
    if (!pending.current || hasCollapsed) return;
    const { line, mode } = pending.current;
    pending.current = null;
    showLine(line, mode);
  });

  const lastRevealed = useRef<number | null>(null);
  useLayoutEffect(() => {
    if (revealLine == null || revealLine < 1 || revealLine === lastRevealed.current) return;
    if (lineCount <= 1 && revealLine !== 1) return; // the text has not arrived yet
    lastRevealed.current = revealLine;
    showLine(revealLine - 1, 'line');
  }, [revealLine, lineCount, showLine]);

  const find = useFindReplace({
    text: value,
    editable: !readOnly,
    lineCount,
    onTextChange: (next, options) => history.commit(next, options),
    reveal: (start, end) => reveal(start, end, value),
    beforeOpen: () => {
      if (!hasCollapsed) return false;
      expandAll();
      return true;
    },
    readSelection: () => (areaRef.current ? readSelection() : null),
    gotoLineOverride: (line) => showLine(line - 1, 'caret'),
  });

  /** A new display text from an edit, with the caret after it: to the history, through the folds if any. */
  const commitDisplay = (next: string, caret: number) => {
    if (!hasCollapsed || !rows || !lines) {
      history.commit(next);
      return;
    }
    const edit = applyFoldedEdit(lines, rows, next, collapsed, caret);
    // Refused: nothing changes, so the controlled text area shows the rows again.
    if (!edit) return;
    setFolds({ text: edit.text, collapsed: edit.collapsed });
    history.commit(edit.text);
  };

  const onInput = (e: ChangeEvent<HTMLTextAreaElement>) => {
    if (readOnly) return;
    const el = e.target;
    const w = placed.current;
    if (!w) {
      sel.current = { start: el.selectionStart, end: el.selectionEnd };
      commitDisplay(el.value, el.selectionEnd);
      return;
    }
    // The window's new text goes into the whole text; the window keeps its first row and grows or shrinks.
    const typed = spliceWindow(placedParts.current!, el.value);
    const next = joinWindow(typed);
    spliced.current = { display: next, parts: typed, base: displayText, lineDelta: typed.win.count - w.count };
    setWinRows({ from: typed.win.from, count: typed.win.count });
    sel.current = { start: w.start + el.selectionStart, end: w.start + el.selectionEnd };
    commitDisplay(next, w.start + el.selectionEnd);
  };

  /**
   * Replaces a selection that reaches outside the window, which the text area cannot edit as a whole. The
   * text area gets the new window at once, so an input method starting here finds its text in place.
   */
  const replaceSelection = (data: string) => {
    const s = sel.current;
    const next = displayText.slice(0, s.start) + data + displayText.slice(s.end);
    const caret = s.start + data.length;
    sel.current = { start: caret, end: caret };
    backward.current = false;
    const row = lineOfOffset(next, caret);
    placeWindowNow(next, row, lineFeeds(data) - lineFeeds(displayText.slice(s.start, s.end)));
    pendingRow.current = row;
    commitDisplay(next, caret);
  };

  /**
   * Puts the window around a row into the text area at once, with the selection, for the browser to act on
   * in this same event; the render that follows finds it in place.
   */
  const placeWindowNow = (text: string, row: number, lineDelta: number) => {
    const el = areaRef.current;
    if (!el) return;
    const cut = splitAtWindow(text, windowForView(row, row, Number.MAX_SAFE_INTEGER, null, WINDOW_OVERSCAN_ROWS, WINDOW_MARGIN_ROWS));
    spliced.current = { display: text, parts: cut, base: displayText, lineDelta };
    placed.current = cut.win;
    placedParts.current = cut;
    holdWindow.current = true;
    el.value = cut.text;
    el.style.top = `${cut.win.from * LINE_HEIGHT}px`;
    el.style.height = `${2 * PAD_TOP + cut.win.count * LINE_HEIGHT}px`;
    el.style.width = '';
    fitWidth(el);
    showSelection(cut.win);
    setWinRows({ from: cut.win.from, count: cut.win.count });
  };

  /** Before the browser moves the caret: a caret scrolled out of the window is brought back into it first. */
  const caretIntoWindow = () => {
    const w = placed.current;
    if (!w) return;
    const s = readSelection();
    const focus = backward.current ? s.start : s.end;
    if (focus >= w.start && focus <= w.end) return;
    placeWindowNow(displayText, lineOfOffset(displayText, focus), 0);
  };

  // Typing, pasting or deleting over a selection that reaches outside the window is done here, on the
  // whole text; anything else is the browser's, inside the window.
  const onBeforeInput = useRef<(e: InputEvent) => void>(() => {});
  onBeforeInput.current = (e: InputEvent) => {
    if (readOnly || !placed.current || e.isComposing) return;
    if (!selectionLeavesWindow(readSelection(), placed.current)) return;
    e.preventDefault();
    if (e.inputType.startsWith('history')) return;
    const lineBreak = e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph';
    const data = e.inputType.startsWith('insert') ? (lineBreak ? '\n' : e.data ?? e.dataTransfer?.getData('text/plain') ?? '') : '';
    replaceSelection(data);
  };
  useEffect(() => {
    const el = areaRef.current;
    if (!el) return;
    const listener = (e: Event) => onBeforeInput.current(e as InputEvent);
    el.addEventListener('beforeinput', listener);
    return () => el.removeEventListener('beforeinput', listener);
  }, []);

  // An input method cannot be stopped: a selection reaching outside the window is deleted before it starts.
  const onCompositionStart = () => {
    if (readOnly || !placed.current) return;
    if (selectionLeavesWindow(readSelection(), placed.current)) replaceSelection('');
  };

  // The whole selection goes to the clipboard, also the part the window does not hold.
  const onClipboard = (e: ClipboardEvent<HTMLTextAreaElement>, cut: boolean) => {
    if (!placed.current) return;
    const s = readSelection();
    if (!selectionLeavesWindow(s, placed.current)) return;
    e.preventDefault();
    e.clipboardData.setData('text/plain', displayText.slice(s.start, s.end));
    if (cut && !readOnly) replaceSelection('');
  };

  /** Keys that reach past the window: select all, and the text's start and end. */
  const windowKey = (e: KeyboardEvent<HTMLTextAreaElement>, key: string): boolean => {
    const el = areaRef.current;
    if (!el || !placed.current) return false;
    if (key === 'a' && !e.shiftKey) {
      sel.current = { start: 0, end: displayText.length };
      backward.current = false;
      showSelection(placed.current);
      return true;
    }
    if (key !== 'home' && key !== 'end') return false;
    moveCaret(key === 'home' ? 0 : displayText.length, e.shiftKey);
    return true;
  };

  /** Moves the selection's moving end to a display offset (the other end stays with shift). */
  const moveCaret = (target: number, extend: boolean) => {
    const s = readSelection();
    const anchor = backward.current ? s.end : s.start;
    backward.current = extend && target < anchor;
    reveal(extend ? Math.min(anchor, target) : target, extend ? Math.max(anchor, target) : target, displayText, target);
  };

  /**
   * A page up or down. The windowed text area never scrolls itself, so the browser would scroll the page
   * and leave the caret: the caret moves by the rows in view, in its column, and the view with it.
   */
  const pageBy = (dir: 1 | -1, extend: boolean) => {
    const box = scrollBox();
    if (!box) return;
    const s = readSelection();
    const focus = backward.current ? s.start : s.end;
    const row = lineOfOffset(displayText, focus);
    const column = focus - (displayText.lastIndexOf('\n', focus - 1) + 1);
    const page = Math.max(1, Math.floor(box.clientHeight / LINE_HEIGHT) - 1);
    const targetRow = Math.min(Math.max(row + dir * page, 0), rowCount - 1);
    const lineStart = offsetOfLine(displayText, targetRow);
    const nl = displayText.indexOf('\n', lineStart);
    box.scrollTop += (targetRow - row) * LINE_HEIGHT;
    moveCaret(Math.min(lineStart + column, nl < 0 ? displayText.length : nl), extend);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (find.handleShortcut(e)) return;
    const mod = e.ctrlKey || e.metaKey;
    if (placed.current && !mod && !e.altKey && (e.key === 'PageDown' || e.key === 'PageUp')) {
      e.preventDefault();
      pageBy(e.key === 'PageDown' ? 1 : -1, e.shiftKey);
      return;
    }
    if (placed.current && !e.altKey && CARET_KEYS.has(e.key)) caretIntoWindow();
    if (!mod || e.altKey) return;
    const key = e.key.toLowerCase();
    if (windowKey(e, key)) {
      e.preventDefault();
      return;
    }
    // The browser's own undo would fight the history: it is never let through.
    if (key === 'z' && !e.shiftKey) {
      e.preventDefault();
      if (!readOnly) history.undo();
    } else if ((key === 'z' && e.shiftKey) || key === 'y') {
      e.preventDefault();
      if (!readOnly) history.redo();
    }
  };

  const toggleFold = (head: number) => {
    const next = new Set(collapsed);
    if (next.has(head)) next.delete(head);
    else next.add(head);
    setFolds({ text: value, collapsed: next });
  };

  // Rows in view, with a margin; the gutter and a large text's highlighting draw only these.
  const firstRow = Math.max(0, Math.floor((view.top - PAD_TOP) / LINE_HEIGHT) - OVERSCAN_ROWS);
  const lastRow = Math.min(rowCount, Math.ceil((view.top + view.height) / LINE_HEIGHT) + OVERSCAN_ROWS);
  // A large text's rows in view: from the window when it holds them (it does, once it has followed the view).
  const viewRows = useMemo(() => {
    if (rows || lines) return null;
    if (win && firstRow >= win.from && lastRow <= win.from + win.count) return { from: win.from, texts: areaText.split('\n') };
    const w = sliceWindow(displayText, { from: firstRow, count: lastRow - firstRow });
    return { from: w.from, texts: displayText.slice(w.start, w.end).split('\n') };
    // The window's text is covered by win and displayText.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [rows, lines, win, displayText, firstRow, lastRow]);
  const rowText = (i: number) => (rows ? rows[i].text : lines ? lines[i] : viewRows?.texts[i - viewRows.from] ?? '');

  // Only the rows in view are drawn, one element each, so a keystroke redraws one row. A text up to the
  // threshold is highlighted whole (a comment opened above the view colours its rows); a larger one only
  // around the view (display only).
  const highlightInView = displayText.length > WINDOWED_HIGHLIGHT_CHARS;
  const wholeRows = useMemo(
    () => (highlightInView ? null : splitHighlightedLines(highlightCode(displayText, language))),
    [highlightInView, displayText, language],
  );
  const highlighted = useMemo(() => {
    if (wholeRows) return { rows: wholeRows.slice(firstRow, lastRow), from: firstRow };
    const parts: string[] = [];
    for (let i = firstRow; i < lastRow; i++) parts.push(rowText(i));
    return { rows: splitHighlightedLines(highlightCode(parts.join('\n'), language)), from: firstRow };
    // rowText reads rows/lines, both covered by displayText.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [wholeRows, displayText, language, firstRow, lastRow]);

  // The match layer: the whole text, or for a windowed text only the rows in view (drawing megabytes of
  // marked text would cost seconds per keystroke of the query).
  const hits = useMemo(() => {
    if (!find.open || find.matches.length === 0) return null;
    if (!windowed) return { html: findHitsHtml(value, find.matches, find.current), from: 0 };
    const rowsInView = sliceWindow(value, { from: firstRow, count: Math.max(lastRow - firstRow, 1) });
    const marked = find.matches.slice(0, FIND_MARK_LIMIT);
    const first = marked.findIndex((m) => m.end > rowsInView.start);
    const inView = first < 0 ? [] : marked.slice(first).filter((m) => m.start < rowsInView.end);
    const local = inView.map((m) => ({ start: Math.max(m.start, rowsInView.start) - rowsInView.start, end: Math.min(m.end, rowsInView.end) - rowsInView.start }));
    const html = findHitsHtml(value.slice(rowsInView.start, rowsInView.end), local, first < 0 ? -1 : find.current - first);
    return { html, from: rowsInView.from };
  }, [find.open, find.matches, find.current, value, windowed, firstRow, lastRow]);

  const gutter = gutterWidth(lineCount);
  const layerStyle: CSSProperties = { paddingLeft: gutter };
  const areaStyle: CSSProperties = win
    ? { paddingLeft: gutter, top: win.from * LINE_HEIGHT, height: 2 * PAD_TOP + win.count * LINE_HEIGHT }
    : layerStyle;
  const gutterItems: JSX.Element[] = [];
  const foldButtons: JSX.Element[] = [];
  for (let i = firstRow; i < lastRow; i++) {
    const row: DisplayRow | undefined = rows
      ? rows[i]
      : ends && lines
        ? { kind: 'line', line: i, text: lines[i], canFold: ends[i] > i, collapsed: false }
        : undefined;
    const number = row ? (row.kind === 'line' ? row.line + 1 : row.last + 1) : i + 1;
    const top = PAD_TOP + i * LINE_HEIGHT;
    gutterItems.push(
      <div key={i} className={row?.kind === 'fold' ? 'cq-gutter-num cq-gutter-fold' : 'cq-gutter-num'} style={{ top }}>
        {number}
      </div>,
    );
    if (row?.kind === 'line' && row.canFold && !find.open) {
      const label = row.collapsed ? labels.foldExpand : labels.foldCollapse;
      foldButtons.push(
        <button
          key={'f' + i}
          type="button"
          className={row.collapsed ? 'cq-fold-btn cq-fold-btn-on' : 'cq-fold-btn'}
          style={{ top }}
          title={label}
          aria-label={label}
          aria-expanded={!row.collapsed}
          tabIndex={-1}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => toggleFold(row.line)}
        >
          <Icon name={row.collapsed ? 'chevronRight' : 'chevronDown'} size={12} />
        </button>,
      );
    }
  }

  const gotoClose = () => {
    const el = areaRef.current;
    if (!el) return;
    if (win) reveal(0, 0, displayText);
    else {
      el.focus({ preventScroll: true });
      el.setSelectionRange(0, 0);
    }
    const box = scrollBox();
    if (box) box.scrollTop = 0;
    syncView();
  };

  // The text crossed the size threshold: another text area takes over, with the focus, selection and scroll.
  const modeShown = useRef(windowed);
  const carried = useRef<{ focus: boolean; top: number; left: number } | null>(null);
  if (modeShown.current !== windowed) {
    const el = areaRef.current;
    if (el) {
      carried.current = { focus: document.activeElement === el, ...scrolled.current };
      if (modeShown.current) readSelection();
      else sel.current = { start: el.selectionStart, end: el.selectionEnd };
    }
    modeShown.current = windowed;
  }
  useLayoutEffect(() => {
    const c = carried.current;
    const box = scrollBox();
    if (!c || !box) return;
    carried.current = null;
    box.scrollTop = c.top;
    box.scrollLeft = c.left;
    if (c.focus) reveal(sel.current.start, sel.current.end, displayText, backward.current ? sel.current.start : sel.current.end);
    syncView();
  });

  const area = (
    <textarea
      ref={areaRef}
      className="cq-code-input"
      style={areaStyle}
      value={areaText}
      onChange={onInput}
      onKeyDown={onKeyDown}
      onScroll={win ? undefined : onScroll}
      onSelect={win ? followCaret : undefined}
      onPointerDown={win ? () => (dragging.current = true) : undefined}
      onCompositionStart={onCompositionStart}
      onCopy={(e) => onClipboard(e, false)}
      onCut={(e) => onClipboard(e, true)}
      readOnly={readOnly}
      wrap="off"
      spellCheck={false}
      autoCapitalize="off"
      autoComplete="off"
      autoCorrect="off"
      aria-label={filename || labels.find}
      aria-multiline="true"
    />
  );

  return (
    <div className="cq-code-editor" style={{ minHeight }} onKeyDown={(e) => find.handleShortcut(e)}>
      <div className="cq-code-toolbar">
        {!readOnly && (
          <>
            <button type="button" className="cq-code-tool" title={withShortcut(labels.undo, 'Z')} aria-label={labels.undo} disabled={!history.canUndo} onClick={history.undo}>
              <Icon name="undo" size={14} />
            </button>
            <button type="button" className="cq-code-tool" title={withShortcut(labels.redo, 'Y')} aria-label={labels.redo} disabled={!history.canRedo} onClick={history.redo}>
              <Icon name="redo" size={14} />
            </button>
          </>
        )}
        <button type="button" className="cq-code-tool" title={withShortcut(labels.find, 'F')} aria-label={labels.find} onClick={() => find.openFind(false)}>
          <Icon name="search" size={14} />
        </button>
        <button type="button" className="cq-code-tool cq-code-tool-text" title={withShortcut(labels.gotoLine, 'G')} aria-label={labels.gotoLine} onClick={find.openGoto}>
          #
        </button>
      </div>
      <div className="cq-code-body" ref={bodyRef}>
        {hits !== null && (
          <pre
            className="cq-code-layer cq-code-hits"
            aria-hidden="true"
            style={{ ...layerStyle, paddingTop: PAD_TOP + hits.from * LINE_HEIGHT }}
            dangerouslySetInnerHTML={{ __html: hits.html }}
          />
        )}
        <div className="cq-code-layer cq-code-hl" aria-hidden="true" style={{ ...layerStyle, paddingTop: PAD_TOP + highlighted.from * LINE_HEIGHT }}>
          {highlighted.rows.map((html, k) => (
            <div key={highlighted.from + k} className="cq-hl-row" dangerouslySetInnerHTML={{ __html: html }} />
          ))}
        </div>
        {win ? (
          <div className="cq-code-scroll" ref={scrollerRef} onScroll={onScroll}>
            <div className="cq-code-sizer" style={{ height: 2 * PAD_TOP + rowCount * LINE_HEIGHT }} />
            {area}
          </div>
        ) : (
          area
        )}
        <div className="cq-gutter" style={{ width: gutter }} aria-hidden="true">
          <div className="cq-gutter-inner">
            {gutterItems}
          </div>
        </div>
        {foldButtons.length > 0 && (
          <div className="cq-fold-col" style={{ left: gutter - 16 }}>
            <div className="cq-gutter-inner">
              {foldButtons}
            </div>
          </div>
        )}
        <FindBar find={find} readOnly={readOnly} />
        <GotoBar find={find} onCloseButton={gotoClose} />
      </div>
    </div>
  );
}



