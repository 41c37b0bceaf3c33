// Pages load the same list again on many triggers (a click, realtime, the window coming back); answers can
// arrive out of order. Each load takes a ticket, and only the newest ticket's answer may be applied, so a
// slower older answer never replaces a newer one.

import { useEffect, useRef } from 'react';

export interface LatestGuard {
  /** A ticket for a load that starts now; every earlier ticket stops being current. */
  next(): number;
  /** Whether the load that took `ticket` is still the newest one. */
  isLatest(ticket: number): boolean;
  /** No ticket handed out so far is current any longer (the page went away). */
  cancel(): void;
}

export function createLatestGuard(): LatestGuard {
  let generation = 0;
  return {
    next: () => ++generation,
    isLatest: (ticket) => ticket === generation,
    cancel: () => {
      generation++;
    },
  };
}

/** One guard for the component's life; answers that arrive after unmounting are never current. */
export function useLatestGuard(): LatestGuard {
  const guard = useRef<LatestGuard | null>(null);
  guard.current ??= createLatestGuard();
  useEffect(() => {
    const g = guard.current!;
    return () => g.cancel();
  }, []);
  return guard.current;
}
