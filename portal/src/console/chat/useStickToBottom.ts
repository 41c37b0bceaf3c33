// Keeps a scrolling timeline at its end while the user is there, and leaves it where it is once the user
// scrolled up to read.

import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';

export const STICK_DISTANCE_PX = 48;

interface Scroll {
  top: number;
  height: number;
}

/** The next stuck flag after a scroll event, from the previous and the current position. */
export function stuckAfterScroll(stuck: boolean, prev: Scroll, el: { scrollTop: number; scrollHeight: number; clientHeight: number }): boolean {
  if (el.scrollHeight - el.scrollTop - el.clientHeight <= STICK_DISTANCE_PX) return true;
  const shrank = el.scrollHeight < prev.height - 1;
  const movedUp = el.scrollTop < prev.top - 1;
  return !shrank && movedUp ? false : stuck;
}

export interface StickToBottom {
  stuck: boolean;
  onScroll(): void;
  /** Sets the flag and scrolls to the end now, and once more a frame later if still away. */
  toBottom(): void;
  /** Remembers where the view was (the tab goes to the background). */
  remember(): void;
  /** Goes back to the end or to the remembered place (the tab comes back). */
  restore(): void;
  reset(): void;
}

export function useStickToBottom(scrollRef: RefObject<HTMLElement | null>, contentRef: RefObject<HTMLElement | null>, changeKey: unknown): StickToBottom {
  const [stuck, setStuck] = useState(true);
  const stuckRef = useRef(true);
  const last = useRef<Scroll>({ top: 0, height: 0 });
  const saved = useRef<{ top: number; stuck: boolean } | null>(null);

  const set = useCallback((value: boolean) => {
    stuckRef.current = value;
    setStuck(value);
  }, []);

  const scrollToEnd = useCallback(() => {
    const el = scrollRef.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [scrollRef]);

  const onScroll = useCallback(() => {
    const el = scrollRef.current;
    if (!el) return;
    const next = stuckAfterScroll(stuckRef.current, last.current, el);
    last.current = { top: el.scrollTop, height: el.scrollHeight };
    if (next !== stuckRef.current) set(next);
  }, [scrollRef, set]);

  // While stuck, every change of the rows and every size change of the content follows the end.
  useEffect(() => {
    if (!stuckRef.current) return;
    const frame = requestAnimationFrame(scrollToEnd);
    return () => cancelAnimationFrame(frame);
  }, [changeKey, scrollToEnd]);

  useEffect(() => {
    const content = contentRef.current;
    if (!content || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      if (stuckRef.current) requestAnimationFrame(scrollToEnd);
    });
    observer.observe(content);
    return () => observer.disconnect();
  }, [contentRef, scrollToEnd]);

  const toBottom = useCallback(() => {
    set(true);
    scrollToEnd();
    requestAnimationFrame(() => {
      const el = scrollRef.current;
      if (el && el.scrollHeight - el.scrollTop - el.clientHeight > STICK_DISTANCE_PX) scrollToEnd();
    });
  }, [set, scrollToEnd, scrollRef]);

  const remember = useCallback(() => {
    saved.current = { top: scrollRef.current?.scrollTop ?? 0, stuck: stuckRef.current };
  }, [scrollRef]);

  const restore = useCallback(() => {
    const s = saved.current;
    saved.current = null;
    if (!s || s.stuck) {
      toBottom();
      return;
    }
    set(false);
    const el = scrollRef.current;
    if (el) el.scrollTop = s.top;
  }, [toBottom, set, scrollRef]);

  const reset = useCallback(() => {
    saved.current = null;
    toBottom();
  }, [toBottom]);

  return useMemo(() => ({ stuck, onScroll, toBottom, remember, restore, reset }), [stuck, onScroll, toBottom, remember, restore, reset]);
}
