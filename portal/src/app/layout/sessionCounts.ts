// How many chats run and how many wait for the user, over every chat the realtime channel knows.

import { useMemo } from 'react';
import type { NodeSessionSummary } from '../../lib/hub/nodeSessions';
import { useNodeSessions } from '../../lib/hub/useNodeSessions';

export interface SessionCounts {
  running: number;
  waiting: number;
}

export function countSessions(lists: Iterable<readonly NodeSessionSummary[]>): SessionCounts {
  let running = 0;
  let waiting = 0;
  for (const list of lists) {
    for (const s of list) {
      if (s.status === 'running') running++;
      else if (s.status === 'waiting_approval' || s.status === 'waiting_question') waiting++;
    }
  }
  return { running, waiting };
}

export function useSessionCounts(): SessionCounts {
  const sessions = useNodeSessions();
  return useMemo(() => countSessions(sessions.values()), [sessions]);
}
