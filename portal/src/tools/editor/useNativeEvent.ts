// A DOM listener on the element a ref holds, calling the handler of the latest render. The editor's per-key
// handlers are taken off React's event system: in the desktop's web engine, React's dispatch of a key's
// keydown to the editor (its synthetic event, the walk to its handlers) cost more than the engine's own
// dispatch of it.

import { useLayoutEffect, useRef, type RefObject } from 'react';

export function useNativeEvent<K extends keyof HTMLElementEventMap>(
  ref: RefObject<HTMLElement>,
  type: K,
  handler: (e: HTMLElementEventMap[K]) => void,
): void {
  const latest = useRef(handler);
  latest.current = handler;
  const attached = useRef<{ el: HTMLElement; listener: (e: HTMLElementEventMap[K]) => void } | null>(null);
  // In every commit, before the engine can dispatch another event: the element can be another one (the
  // editor's text area moves into a scroller and back as a text crosses the size where it is windowed), and
  // the listener follows it.
  useLayoutEffect(() => {
    const el = ref.current;
    if (attached.current?.el === el) return;
    if (attached.current) attached.current.el.removeEventListener(type, attached.current.listener);
    attached.current = null;
    if (!el) return;
    const listener = (e: HTMLElementEventMap[K]) => latest.current(e);
    el.addEventListener(type, listener);
    attached.current = { el, listener };
  });
  useLayoutEffect(
    () => () => {
      if (attached.current) attached.current.el.removeEventListener(type, attached.current.listener);
      attached.current = null;
    },
    [type],
  );
}
