// The chats of the console's current project: listed on a project change, and again when the window comes
// back or the browser is online again after a failed listing.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';

export interface SessionEntry {
  sessionId: string;
  name?: string;
  status?: string;
  savedAt?: string;
  messageCount?: number;
  /** The count, or the messages themselves as some nodes list them. */
  messages?: number | readonly unknown[];
  permissionMode?: string;
}

const messageTotal = (s: SessionEntry): number =>
  typeof s.messageCount === 'number' ? s.messageCount : Array.isArray(s.messages) ? s.messages.length : typeof s.messages === 'number' ? s.messages : 0;
// An empty list of messages is no message: the chat is still unused.
const isEmptyIdle = (s: SessionEntry) => s.status === 'idle' && messageTotal(s) === 0;
export { isEmptyIdle };

export function useProjectSessions(client: NodeClient, projectId: string | null, setView: (view: 'panel' | 'main') => void) {
  const [sessions, setSessions] = useState<SessionEntry[]>([]);
  const [sessionsError, setSessionsError] = useState<unknown>(null);
  const [sessionsLoaded, setSessionsLoaded] = useState(false);
  // The project whose list `sessions` holds: on a project change the old list stays one render longer.
  const [sessionsFor, setSessionsFor] = useState<string | null>(null);
  const sessionsFailed = useRef(false);
  const loadSessions = useCallback(async () => {
    if (!projectId) return;
    try {
      const listed = await client.listSessions<SessionEntry>(projectId);
      setSessions(Array.isArray(listed) ? listed : []);
      setSessionsFor(projectId);
      setSessionsLoaded(true);
      setSessionsError(null);
      sessionsFailed.current = false;
    } catch (err) {
      setSessionsError(err);
      setSessionsLoaded(false);
      sessionsFailed.current = true;
    }
  }, [client, projectId]);
  useEffect(() => {
    setSessions([]);
    setSessionsLoaded(false);
    setSessionsFor(null);
    setView('main');
    void loadSessions();
  }, [loadSessions]);
  useEffect(() => {
    const again = () => {
      if (sessionsFailed.current && document.visibilityState === 'visible' && navigator.onLine !== false) void loadSessions();
    };
    document.addEventListener('visibilitychange', again);
    window.addEventListener('online', again);
    return () => {
      document.removeEventListener('visibilitychange', again);
      window.removeEventListener('online', again);
    };
  }, [loadSessions]);

  return { sessions, setSessions, sessionsError, sessionsLoaded, sessionsFor, loadSessions };
}
