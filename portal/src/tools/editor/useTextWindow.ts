// The window of a large text: the text area holds only the rows around the view (or the caret), placed
// again as the view moves, with the selection kept in offsets of the whole text. Reveal selects and scrolls
// to any offset, moving the window first where needed.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MutableRefObject, type RefObject } from 'react';
import { lineOfOffset } from './find';
import { LINE_HEIGHT, PAD_TOP, WINDOW_MARGIN_ROWS, WINDOW_OVERSCAN_ROWS } from './editorMetrics';
import { lineFeeds, mergeSelection, selectionInWindow, splitAtWindow, windowForView, type Selection, type TextWindow, type WindowParts, type WindowRows } from './textWindow';
import type { EditorScroll } from './useEditorScroll';

/** The window as the last keystroke left it, with the text and window it was typed into. */
export type Spliced = { display: string; parts: WindowParts; base: string; lineDelta: number } | null;

export interface TextWindowHost {
  areaRef: RefObject<HTMLTextAreaElement>;
  windowed: boolean;
  displayText: string;
  rowCount: number;
  spliced: MutableRefObject<Spliced>;
  scroll: EditorScroll;
  /**
   * True while the text area holds typing the editor has not taken yet: the window stays where that typing
   * went until it is taken (its rows are what the typing is spliced into).
   */
  typingHeld: MutableRefObject<() => boolean>;
}

export function useTextWindow({ areaRef, windowed, displayText, rowCount, spliced, scroll, typingHeld }: TextWindowHost) {
  const { view, scrollBox, holdWindow, syncView } = scroll;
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
    if (!win || dragging.current || holdWindow.current || typingHeld.current()) return;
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
    // Held typing stays on its line, which the window holds already.
    if (!el || !w || dragging.current || typingHeld.current()) return;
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

  return {
    setWinRows,
    parts,
    win,
    areaText,
    sel,
    shown,
    backward,
    placed,
    placedParts,
    pendingRow,
    dragging,
    readSelection,
    showSelection,
    fitWidth,
    followCaret,
    reveal,
  };
}

export type TextWindowState = ReturnType<typeof useTextWindow>;

/** The text crossed the size threshold: another text area takes over, with the focus, selection and scroll. */
export function useWindowModeCarry(areaRef: RefObject<HTMLTextAreaElement>, windowed: boolean, displayText: string, scroll: EditorScroll, tw: TextWindowState) {
  const { scrolled, scrollBox, syncView } = scroll;
  const { sel, backward, readSelection, reveal } = tw;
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
}
