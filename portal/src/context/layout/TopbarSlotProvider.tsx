// One element that a page places in the wide top bar, between the navigation and the user area.

import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';

export interface TopbarSlotValue {
  slot: ReactNode;
  set: (content: ReactNode) => void;
}

const TopbarSlotContext = createContext<TopbarSlotValue | null>(null);
const DETACHED: TopbarSlotValue = { slot: null, set: () => {} };

export function TopbarSlotProvider({ children }: { children?: ReactNode }) {
  const [slot, setSlot] = useState<ReactNode>(null);
  // A stable setter: pages call it from effects that list it as a dependency.
  const set = useCallback((content: ReactNode) => setSlot(content ?? null), []);
  const value = useMemo<TopbarSlotValue>(() => ({ slot, set }), [slot, set]);
  return <TopbarSlotContext.Provider value={value}>{children}</TopbarSlotContext.Provider>;
}

/** The slot; outside the provider content goes nowhere. */
export function useTopbarSlot(): TopbarSlotValue {
  return useContext(TopbarSlotContext) ?? DETACHED;
}
