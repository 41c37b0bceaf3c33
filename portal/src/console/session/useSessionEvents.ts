// One chat's event list for a chat view: the feed (sessionEventFeed.ts) bound to React.

import { useEffect, useMemo, useRef, useSyncExternalStore } from 'react';
import type { NodeClient } from '../../lib/node';
import { SessionEventFeed, type SessionEventsSnapshot } from './sessionEventFeed';

export interface UseSessionEventsOptions {
  /** Full detail (deltas included); default true. */
  detail?: boolean;
  /** Drop the stream while the page is hidden; default true. */
  pauseWhenHidden?: boolean;
}

export interface SessionEventsHandle extends SessionEventsSnapshot {
  start(sessionId: string): void;
  resume(sessionId: string): void;
  retry(sessionId: string): void;
  stop(): void;
  /** Resolves with the number of events received. */
  loadEarlier(): Promise<number>;
  /** Resolves with the number of events added. */
  refillDetail(): Promise<number>;
}

export function useSessionEvents(
  client: NodeClient | null,
  projectId: string | null,
  options: UseSessionEventsOptions = {},
): SessionEventsHandle {
  const detail = options.detail !== false;
  const pauseWhenHidden = options.pauseWhenHidden !== false;
  const feedRef = useRef<SessionEventFeed | null>(null);
  if (feedRef.current === null) feedRef.current = new SessionEventFeed(client, projectId, { detail, pauseWhenHidden });
  const feed = feedRef.current;
  // Read at each open: a new client or project takes effect with the next start or resume.
  feed.configure(client, projectId, pauseWhenHidden);

  const snapshot = useSyncExternalStore(feed.subscribe, feed.getSnapshot);

  useEffect(() => {
    void feed.setDetail(detail);
  }, [feed, detail]);

  useEffect(() => () => feed.dispose(), [feed]);

  return useMemo(
    () => ({
      ...snapshot,
      start: feed.start,
      resume: feed.resume,
      retry: feed.retry,
      stop: feed.stop,
      loadEarlier: feed.loadEarlier,
      refillDetail: feed.refillDetail,
    }),
    [snapshot, feed],
  );
}
