// Undo and redo over a value held by the parent. Commits close together (600 ms, same key) form one step, so
// typing a word undoes as a whole.

import { useCallback, useRef, useState } from 'react';

export const UNDO_COALESCE_MS = 600;

export interface CommitOptions {
  /** false: always a step of its own (replacements). */
  coalesce?: boolean;
  /** Commits coalesce only with a previous commit of the same key. */
  key?: string;
}

export interface UndoHistory<T> {
  canUndo: boolean;
  canRedo: boolean;
  undo: () => void;
  redo: () => void;
  commit: (next: T, options?: CommitOptions) => void;
}

interface HistoryState<T> {
  past: T[];
  future: T[];
  current: T;
  lastAt: number;
  lastKey: string | undefined;
}

export function useUndoHistory<T>(
  value: T,
  onChange: (next: T) => void,
  windowMs = UNDO_COALESCE_MS,
  equals: (a: T, b: T) => boolean = Object.is,
): UndoHistory<T> {
  const state = useRef<HistoryState<T>>({ past: [], future: [], current: value, lastAt: 0, lastKey: undefined });
  // The stacks live in a ref (commits come faster than renders); this only makes the flags re-render.
  const [, setVersion] = useState(0);
  const bump = () => setVersion((v) => v + 1);

  // A value the history did not produce starts a new history.
  if (!equals(value, state.current.current)) {
    state.current = { past: [], future: [], current: value, lastAt: 0, lastKey: undefined };
  }

  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const equalsRef = useRef(equals);
  equalsRef.current = equals;

  const commit = useCallback(
    (next: T, options: CommitOptions = {}) => {
      const h = state.current;
      if (equalsRef.current(next, h.current)) return;
      const now = Date.now();
      const coalesces =
        options.coalesce !== false &&
        h.past.length > 0 &&
        now - h.lastAt < windowMs &&
        (options.key === undefined || options.key === h.lastKey);
      const past = coalesces ? h.past : [...h.past, h.current];
      state.current = { past, future: [], current: next, lastAt: now, lastKey: options.key };
      bump();
      onChangeRef.current(next);
    },
    [windowMs],
  );

  const undo = useCallback(() => {
    const h = state.current;
    if (h.past.length === 0) return;
    const prev = h.past[h.past.length - 1];
    state.current = { past: h.past.slice(0, -1), future: [h.current, ...h.future], current: prev, lastAt: 0, lastKey: undefined };
    bump();
    onChangeRef.current(prev);
  }, []);

  const redo = useCallback(() => {
    const h = state.current;
    if (h.future.length === 0) return;
    const next = h.future[0];
    state.current = { past: [...h.past, h.current], future: h.future.slice(1), current: next, lastAt: 0, lastKey: undefined };
    bump();
    onChangeRef.current(next);
  }, []);

  return {
    canUndo: state.current.past.length > 0,
    canRedo: state.current.future.length > 0,
    undo,
    redo,
    commit,
  };
}
