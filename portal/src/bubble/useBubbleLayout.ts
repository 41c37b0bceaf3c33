// When the bubble shows which of its three layouts: a message opens the toast, hovering opens the panel,
// leaving closes it again, and a native drag freezes whatever is shown until it ends. The callback hears
// every change (the bubble window resizes itself to it).

import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';
import type { BubbleLayout } from '../lib/desktop';

export const HOVER_MS = 150;
export const LEAVE_MS = 300;
export const MESSAGE_MS = 6_000;

export interface BubbleLayoutControls {
  layout: BubbleLayout;
  message: string | null;
  layoutRef: MutableRefObject<BubbleLayout>;
  /** Set while a native drag is in progress: layout requests are dropped, not queued. */
  frozenRef: MutableRefObject<boolean>;
  hoveringRef: MutableRefObject<boolean>;
  showMessage: (text: string) => void;
  onEnter: () => void;
  onLeave: () => void;
  closeHint: () => void;
  beforeDrag: () => void;
  afterDrag: () => void;
}

type Timer = ReturnType<typeof setTimeout> | null;

export function useBubbleLayout(onLayout?: (layout: BubbleLayout) => void): BubbleLayoutControls {
  const [layout, setLayoutState] = useState<BubbleLayout>('collapsed');
  const [message, setMessageState] = useState<string | null>(null);
  const layoutRef = useRef<BubbleLayout>('collapsed');
  const frozenRef = useRef(false);
  const hoveringRef = useRef(false);
  const closedByHint = useRef(false);
  const messageRef = useRef<string | null>(null);
  const [shownCount, setShownCount] = useState(0);
  const timers = useRef<{ hover: Timer; leave: Timer }>({ hover: null, leave: null });
  const onLayoutRef = useRef(onLayout);
  onLayoutRef.current = onLayout;

  const cancel = useCallback((name: 'hover' | 'leave') => {
    const t = timers.current[name];
    if (t !== null) clearTimeout(t);
    timers.current[name] = null;
  }, []);

  const setLayout = useCallback((next: BubbleLayout) => {
    if (next === layoutRef.current || frozenRef.current) return;
    layoutRef.current = next;
    setLayoutState(next);
    onLayoutRef.current?.(next);
  }, []);

  const setMessage = (text: string | null) => {
    messageRef.current = text;
    setMessageState(text);
  };

  const showMessage = useCallback(
    (text: string) => {
      setMessage(text);
      setShownCount((n) => n + 1);
      setLayout(hoveringRef.current ? 'panel' : 'toast');
    },
    [setLayout],
  );

  // A message's six seconds count from when the page shows it, not from when it was asked for: a busy
  // machine can take longer than that to render the page (its web process also runs the main window), and
  // the message would then be taken away before it was ever drawn. Each message starts the time again.
  useEffect(() => {
    if (shownCount === 0) return;
    const timer = setTimeout(() => {
      setMessage(null);
      if (!hoveringRef.current) setLayout('collapsed');
    }, MESSAGE_MS);
    return () => clearTimeout(timer);
  }, [shownCount, setLayout]);

  const onEnter = useCallback(() => {
    // After the close button the panel stays shut until the pointer has left once.
    if (closedByHint.current) return;
    hoveringRef.current = true;
    cancel('leave');
    if (timers.current.hover === null) {
      timers.current.hover = setTimeout(() => {
        timers.current.hover = null;
        setLayout('panel');
      }, HOVER_MS);
    }
  }, [cancel, setLayout]);

  const onLeave = useCallback(() => {
    hoveringRef.current = false;
    closedByHint.current = false;
    cancel('hover');
    if (timers.current.leave === null) {
      timers.current.leave = setTimeout(() => {
        timers.current.leave = null;
        setLayout(messageRef.current !== null ? 'toast' : 'collapsed');
      }, LEAVE_MS);
    }
  }, [cancel, setLayout]);

  const closeHint = useCallback(() => {
    closedByHint.current = true;
    hoveringRef.current = false;
    cancel('hover');
    cancel('leave');
    setLayout('collapsed');
  }, [cancel, setLayout]);

  const beforeDrag = useCallback(() => {
    hoveringRef.current = false;
    cancel('hover');
    cancel('leave');
    setLayout('collapsed');
  }, [cancel, setLayout]);

  const afterDrag = useCallback(() => {
    hoveringRef.current = false;
    setLayout(messageRef.current !== null ? 'toast' : 'collapsed');
  }, [setLayout]);

  useEffect(
    () => () => {
      cancel('hover');
      cancel('leave');
    },
    [cancel],
  );

  return useMemo(
    () => ({
      layout,
      message,
      layoutRef,
      frozenRef,
      hoveringRef,
      showMessage,
      onEnter,
      onLeave,
      closeHint,
      beforeDrag,
      afterDrag,
    }),
    [layout, message, showMessage, onEnter, onLeave, closeHint, beforeDrag, afterDrag],
  );
}
