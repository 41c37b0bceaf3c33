// A chat's state as the node reports it: fetched on demand (one fetch at a time, further requests
// collapsed into one), pushed by the node's notifications, polled where the client has no notifications.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { errorMessage } from '../chrome/connectionErrors';
import { isSettledStatus, type SessionState } from '../session/records';
import { sameSessionState } from './stateSync';

export const STATE_POLL_MS = 30_000;

export interface SessionStateOptions {
  client: NodeClient | null;
  projectId: string;
  sessionId: string;
  active: boolean;
  /** Every state applied (changed or not), with the time it describes: the steering queue follows it. */
  onApplied?: (state: SessionState, stateTimeMs: number) => void;
}

export interface SessionStateHandle {
  state: SessionState | null;
  /** Set when the first fetch of the chat failed. */
  stateError: string | null;
  /** Whether any state of this chat arrived. */
  loaded: boolean;
  /** The highest `seq` a state said it reflects. */
  stateSeq(): number;
  fetchState(quiet?: boolean): void;
}

export const hasNotifyStream = (client: NodeClient) => typeof client.subscribeNotify === 'function';

export function useSessionState({ client, projectId, sessionId, active, onApplied }: SessionStateOptions): SessionStateHandle {
  const [state, setState] = useState<SessionState | null>(null);
  const [stateError, setStateError] = useState<string | null>(null);
  const [loaded, setLoaded] = useState(false);
  const stateRef = useRef<SessionState | null>(null);
  const loadedRef = useRef(false);
  const stateSeq = useRef(0);
  const fetching = useRef(false);
  const queued = useRef(false);
  /** Changes with the chat, so that answers for a chat no longer shown are dropped. */
  const chatToken = useRef({});
  const appliedRef = useRef(onApplied);
  appliedRef.current = onApplied;

  useEffect(() => {
    chatToken.current = {};
    stateRef.current = null;
    loadedRef.current = false;
    stateSeq.current = 0;
    fetching.current = false;
    queued.current = false;
    setState(null);
    setStateError(null);
    setLoaded(false);
  }, [client, projectId, sessionId]);

  const apply = useCallback((next: SessionState, stateTimeMs: number) => {
    if (!next || typeof next !== 'object') return;
    const seq = Number(next.seq);
    // A fetch answered after a newer snapshot arrived would take the chat back in time.
    if (Number.isFinite(seq) && seq < stateSeq.current) return;
    if (!loadedRef.current) {
      loadedRef.current = true;
      setLoaded(true);
    }
    setStateError(null);
    if (Number.isFinite(seq) && seq > stateSeq.current) stateSeq.current = seq;
    if (!sameSessionState(stateRef.current, next)) {
      stateRef.current = next;
      setState(next);
    }
    appliedRef.current?.(next, stateTimeMs);
  }, []);

  const fetchState = useCallback(
    function run(quiet = false) {
      if (!client) return;
      if (fetching.current) {
        queued.current = true;
        return;
      }
      fetching.current = true;
      const token = chatToken.current;
      const started = Date.now();
      client.getState(projectId, sessionId).then(
        (next) => {
          if (token === chatToken.current) apply(next, started);
        },
        (err) => {
          if (token === chatToken.current && !quiet && !loadedRef.current) setStateError(errorMessage(err));
        },
      ).finally(() => {
        if (token !== chatToken.current) return;
        fetching.current = false;
        if (queued.current) {
          queued.current = false;
          run(quiet);
        }
      });
    },
    [client, projectId, sessionId, apply],
  );

  useEffect(() => {
    if (!client || !hasNotifyStream(client)) return;
    return client.subscribeNotify((n) => {
      if (n.kind !== 'session_snapshot' || n.sessionId !== sessionId) return;
      const next = n.data && typeof n.data === 'object' ? n.data.state : null;
      if (next && typeof next === 'object') apply(next as SessionState, Date.now());
    });
  }, [client, sessionId, apply]);

  const status = state?.status;
  useEffect(() => {
    if (!client || hasNotifyStream(client) || !active || isSettledStatus(status ?? 'idle')) return;
    const timer = setInterval(() => {
      if (document.visibilityState !== 'hidden') fetchState(true);
    }, STATE_POLL_MS);
    return () => clearInterval(timer);
  }, [client, active, status, fetchState]);

  const readSeq = useCallback(() => stateSeq.current, []);
  return { state, stateError, loaded, stateSeq: readSeq, fetchState };
}
