// Editing a large text through its window: typing goes into the whole text, a selection reaching outside
// the window is replaced, cut and copied on the whole text, and the keys that reach past the window (select
// all, start and end, paging) move the window with them.

import { useEffect, useRef, type ClipboardEvent, type MutableRefObject, type RefObject } from 'react';
import { lineOfOffset, offsetOfLine } from './find';
import { LINE_HEIGHT, PAD_TOP, WINDOW_MARGIN_ROWS, WINDOW_OVERSCAN_ROWS } from './editorMetrics';
import { joinWindow, lineFeeds, selectionLeavesWindow, spliceWindow, splitAtWindow, windowForView } from './textWindow';
import type { EditorScroll } from './useEditorScroll';
import type { Spliced, TextWindowState } from './useTextWindow';

export interface WindowEditingHost {
  areaRef: RefObject<HTMLTextAreaElement>;
  readOnly: boolean;
  displayText: string;
  rowCount: number;
  spliced: MutableRefObject<Spliced>;
  scroll: EditorScroll;
  tw: TextWindowState;
  /** A new display text from an edit, with the caret after it. */
  commitDisplay: (next: string, caret: number) => void;
}

export function useWindowEditing({ areaRef, readOnly, displayText, rowCount, spliced, scroll, tw, commitDisplay }: WindowEditingHost) {
  const { scrollBox, holdWindow } = scroll;
  const { setWinRows, sel, backward, placed, placedParts, pendingRow, readSelection, showSelection, fitWidth, reveal } = tw;
  const onInput = (el: HTMLTextAreaElement) => {
    if (readOnly) return;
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
  const windowKey = (e: Pick<KeyboardEvent, 'shiftKey'>, key: string): boolean => {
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

  return { onInput, caretIntoWindow, onCompositionStart, onClipboard, windowKey, pageBy };
}
