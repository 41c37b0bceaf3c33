// Plain typing without a render per key. A character typed or deleted within one line goes straight into the
// text area (the browser's own edit) and, as plain text, into that line's highlighted row; the editor takes
// the text (highlighting, folds, undo, its owner's state) once the typing rests, at the latest every
// BURST_MAX_MS, and before anything else acts on the text. In the desktop's web engine a render per key cost
// as much again as the key itself, so fast typing fell behind; the line's colours now catch up at the rest.

import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';
import { flushSync } from 'react-dom';
import { BURST_REST_MS, holdTypedText, releaseTypedText } from '../../ui/widgets/heldTyping';
import { lineOfOffset } from './find';

// Every editor holding typed text is known to `flushTypedText`: a reader of the text outside the editor (a
// save, a close, a check against the disk) takes it first.
export { flushTypedText } from '../../ui/widgets/heldTyping';

/** Typing that never rests still hands its text over this often, so the line's colours catch up during long typing. */
export const BURST_MAX_MS = 300;

export interface TypingBurstHost {
  areaRef: RefObject<HTMLTextAreaElement>;
  /** The highlight layer: one child per drawn row, the first being the text area's row `rowsFrom`. */
  layerRef: RefObject<HTMLDivElement>;
  /** Whether a key may take this path now (no collapsed block, no find bar, editable). */
  enabled: boolean;
  /** The text area's text as the editor last drew it (a large text's window of rows). */
  text: string;
  rowsFrom: number;
  /** The markup each drawn row was given. */
  rowsHtml: readonly string[];
  /** Takes the text area's whole text, as for an edit the browser has just made in it. */
  commit: (el: HTMLTextAreaElement) => void;
}

type Intent = { kind: 'insert'; length: number } | { kind: 'delete' };

/** The edit a beforeinput event announces, when it is one this path can take. */
function intentOf(e: InputEvent, el: HTMLTextAreaElement): Intent | null {
  if (e.isComposing || el.selectionStart !== el.selectionEnd) return null;
  if (e.inputType === 'insertText') {
    const data = e.data ?? '';
    return data !== '' && !/[\r\n]/.test(data) ? { kind: 'insert', length: data.length } : null;
  }
  if (e.inputType === 'deleteContentBackward' || e.inputType === 'deleteContentForward') return { kind: 'delete' };
  return null;
}

/**
 * Shows `line` in a row. Typing or deleting at the line's end keeps the colours of what was there and edits
 * one text node at the end; anything else shows the line plain.
 */
function showLine(rowEl: Element, row: { tail: Text | null }, line: string) {
  const shown = rowEl.textContent ?? '';
  const tail = row.tail && rowEl.lastChild === row.tail ? row.tail : null;
  if (line.startsWith(shown)) {
    const added = line.slice(shown.length);
    if (tail) tail.appendData(added);
    else rowEl.append((row.tail = document.createTextNode(added)));
  } else if (tail && shown.startsWith(line) && shown.length - line.length <= tail.length) {
    tail.deleteData(tail.length - (shown.length - line.length), shown.length - line.length);
  } else {
    rowEl.textContent = line;
    row.tail = rowEl.firstChild as Text | null;
  }
}

export function useTypingBurst(host: TypingBurstHost) {
  const latest = useRef(host);
  latest.current = host;
  // The text area's text while it is ahead of the editor's; null when the editor has it. The text area is
  // kept with it: an editor being removed has lost its ref by the time its owner asks for the text.
  const held = useRef<string | null>(null);
  const heldIn = useRef<HTMLTextAreaElement | null>(null);
  const intent = useRef<Intent | null>(null);
  // Rows written as plain text: the markup the editor believes they still hold, and the text node that
  // typing at the row's end goes into (one node edited, as a text area does, not a node per key).
  const touched = useRef(new Map<Element, { html: string; tail: Text | null }>());
  const restTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const maxTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const clearTimers = () => {
    if (restTimer.current !== null) clearTimeout(restTimer.current);
    if (maxTimer.current !== null) clearTimeout(maxTimer.current);
    restTimer.current = maxTimer.current = null;
  };

  /** Ends the burst without handing anything over: the rows get back the markup the editor gave them. */
  const settle = () => {
    clearTimers();
    releaseTypedText(flushNow);
    held.current = null;
    heldIn.current = null;
    for (const [row, { html }] of touched.current) row.innerHTML = html;
    touched.current.clear();
  };

  /** Hands the held text to the editor now. */
  function flush() {
    if (held.current === null) return;
    const el = heldIn.current;
    settle();
    if (el) latest.current.commit(el);
  }
  const flushRef = useRef(flush);
  flushRef.current = flush;
  // One function for the editor's whole life, as the set of holders knows it.
  const flushNow = useRef(() => flushRef.current()).current;

  // From a timer (or a scroll) the render comes at once, in the same task, so no frame shows the rows
  // between their restored markup and the new one.
  const flushFromTimer = () => flushSync(() => flushRef.current());
  const flushDrawn = useRef(() => {
    if (held.current !== null) flushFromTimer();
  }).current;

  // The announced edit is read before the browser makes it: whether the selection was empty.
  useEffect(() => {
    const el = host.areaRef.current;
    if (!el) return;
    const onBefore = (e: Event) => {
      intent.current = latest.current.enabled ? intentOf(e as InputEvent, el) : null;
    };
    el.addEventListener('beforeinput', onBefore);
    return () => el.removeEventListener('beforeinput', onBefore);
  }, [host.areaRef]);

  // An editor going away hands its typing over, and its timers stop.
  useEffect(() => () => flushRef.current(), []);

  // Anything the editor draws from another text (undo, a reload, folds) starts from that text: a burst still
  // held when such a text arrives has already been handed over by the event that caused it.
  useLayoutEffect(() => {
    if (!host.enabled && held.current !== null) flushRef.current();
  });

  /**
   * Takes a plain one-line edit the browser has just made; false when this edit is for the editor (which
   * then commits the text area's whole text, the held typing with it, after `settle`).
   */
  const take = (el: HTMLTextAreaElement): boolean => {
    const announced = intent.current;
    intent.current = null;
    const h = latest.current;
    if (!announced || !h.enabled) return false;
    const prev = held.current ?? h.text;
    const next = el.value;
    const caret = el.selectionEnd;
    if (announced.kind === 'insert') {
      if (next.length !== prev.length + announced.length) return false;
    } else if (next.length !== prev.length - 1 || prev.charCodeAt(caret) === 10 || prev.charCodeAt(caret) === 13) {
      return false;
    }
    const k = lineOfOffset(next, caret) - h.rowsFrom;
    const rowEl = k >= 0 ? h.layerRef.current?.children[k] : undefined;
    if (!rowEl) return false;
    const start = next.lastIndexOf('\n', caret - 1) + 1;
    const end = next.indexOf('\n', caret);
    const line = next.slice(start, end < 0 ? next.length : end);
    let row = touched.current.get(rowEl);
    if (!row) touched.current.set(rowEl, (row = { html: h.rowsHtml[k] ?? rowEl.innerHTML, tail: null }));
    showLine(rowEl, row, line);
    held.current = next;
    heldIn.current = el;
    holdTypedText(flushNow);
    if (restTimer.current !== null) clearTimeout(restTimer.current);
    restTimer.current = setTimeout(flushFromTimer, BURST_REST_MS);
    maxTimer.current ??= setTimeout(flushFromTimer, BURST_MAX_MS);
    return true;
  };

  return { take, settle, flush: flushNow, flushDrawn, holds: () => held.current !== null };
}
