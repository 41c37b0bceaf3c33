// The user's pinned devices, projects and chats, kept on the Hub. A toggle shows at once; saves run one
// after another.

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { getPins, savePins } from '../../lib/hub/accountApi';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { HubPins } from '../../lib/hub/types';
import { useAuth } from '../auth/authContext';

export type PinKind = keyof HubPins;

export interface PinsValue {
  pins: HubPins;
  isPinned: (kind: PinKind, key: string) => boolean;
  /** Rejects with the save's failure after undoing this toggle. */
  togglePin: (kind: PinKind, key: string) => Promise<void>;
}

export const EMPTY_PINS: HubPins = Object.freeze({ nodes: [], projects: [], tasks: [] }) as HubPins;

/** The non-empty parts joined with "/". */
export function pinKey(parts: ReadonlyArray<string | null | undefined>): string {
  return parts.filter((p): p is string => typeof p === 'string' && p !== '').join('/');
}

const textList = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);

function readPins(v: unknown): HubPins {
  const p = (v && typeof v === 'object' ? v : {}) as Record<string, unknown>;
  return { nodes: textList(p.nodes), projects: textList(p.projects), tasks: textList(p.tasks) };
}

/** `list` with `key` toggled: removed when present, else appended. */
export function toggled(list: readonly string[], key: string): string[] {
  return list.includes(key) ? list.filter((k) => k !== key) : [...list, key];
}

/**
 * Undoes one toggle on the list as it is now. Only that key moves back: later toggles of the same kind,
 * already shown and queued for saving, stay.
 */
export function undoToggle(current: readonly string[], before: readonly string[], key: string): string[] {
  const wasPinned = before.includes(key);
  if (!wasPinned) return current.filter((k) => k !== key);
  if (current.includes(key)) return [...current];
  const at = Math.min(before.indexOf(key), current.length);
  return [...current.slice(0, at), key, ...current.slice(at)];
}

const PinsContext = createContext<PinsValue | null>(null);

export function PinsProvider({ children }: { children?: ReactNode }) {
  const { user } = useAuth();
  const [pins, setPinsState] = useState<HubPins>(EMPTY_PINS);
  const pinsRef = useRef<HubPins>(EMPTY_PINS);
  const queue = useRef<Promise<unknown>>(Promise.resolve());

  const setPins = useCallback((next: HubPins) => {
    pinsRef.current = next;
    setPinsState(next);
  }, []);

  useEffect(() => {
    const token = getHubToken();
    if (!user || !token) {
      setPins(EMPTY_PINS);
      return;
    }
    let current = true;
    getPins(getHubBaseUrl(), token).then(
      (loaded) => current && setPins(readPins(loaded)),
      () => current && setPins(EMPTY_PINS),
    );
    return () => {
      current = false;
    };
  }, [user, setPins]);

  const togglePin = useCallback(
    async (kind: PinKind, key: string) => {
      const token = getHubToken();
      if (!token) return;
      const base = getHubBaseUrl();
      const before = pinsRef.current[kind];
      setPins({ ...pinsRef.current, [kind]: toggled(before, key) });
      // Each save sends the pins as they are when it starts, so a queued save carries every toggle shown
      // so far and never resurrects one that an earlier failure undid.
      const save = queue.current.then(() => savePins(base, token, pinsRef.current));
      queue.current = save.catch(() => {});
      try {
        await save;
      } catch (e) {
        setPins({ ...pinsRef.current, [kind]: undoToggle(pinsRef.current[kind], before, key) });
        throw e;
      }
    },
    [setPins],
  );

  const isPinned = useCallback((kind: PinKind, key: string) => pins[kind].includes(key), [pins]);
  const value = useMemo<PinsValue>(() => ({ pins, isPinned, togglePin }), [pins, isPinned, togglePin]);
  return <PinsContext.Provider value={value}>{children}</PinsContext.Provider>;
}

export function usePins(): PinsValue {
  const value = useContext(PinsContext);
  if (!value) throw new Error('usePins 必须在 PinsProvider 内使用');
  return value;
}
