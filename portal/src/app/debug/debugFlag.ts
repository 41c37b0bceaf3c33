// Debug mode: unlocked by tapping the version badge, it shows the debug tools in the menus.

import { useEffect, useState } from 'react';

export const DEBUG_KEY = 'vyagent.debug';
export const DEBUG_CHANGED_EVENT = 'vyagent:debug-changed';
export const OPEN_DEBUG_EVENT = 'vyagent:open-debug';

export function isDebugEnabled(): boolean {
  try {
    return localStorage.getItem(DEBUG_KEY) === '1';
  } catch {
    return false;
  }
}

export function setDebugEnabled(enabled: boolean): void {
  try {
    if (enabled) localStorage.setItem(DEBUG_KEY, '1');
    else localStorage.removeItem(DEBUG_KEY);
  } catch {
    // Unstored, debug mode lasts as long as nothing re-reads the flag.
  }
  window.dispatchEvent(new Event(DEBUG_CHANGED_EVENT));
}

/** The flag, followed in this page and in other pages of the application. */
export function useDebugEnabled(): boolean {
  const [enabled, setEnabled] = useState(isDebugEnabled);
  useEffect(() => {
    const reread = () => setEnabled(isDebugEnabled());
    const onStorage = (e: StorageEvent) => {
      if (e.key === DEBUG_KEY || e.key === null) reread();
    };
    reread();
    window.addEventListener(DEBUG_CHANGED_EVENT, reread);
    window.addEventListener('storage', onStorage);
    return () => {
      window.removeEventListener(DEBUG_CHANGED_EVENT, reread);
      window.removeEventListener('storage', onStorage);
    };
  }, []);
  return enabled;
}

export function openDebugTools(): void {
  window.dispatchEvent(new Event(OPEN_DEBUG_EVENT));
}
