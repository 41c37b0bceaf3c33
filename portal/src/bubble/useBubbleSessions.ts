// The user's tasks for the bubble: the local node's chats, reloaded whole at start, when the page becomes
// visible and when the browser is online again, and patched by the node's notifications in between; the
// remote nodes' chats from the realtime channel. A finished turn is announced once through `onNotice`.

import { useEffect, useMemo, useRef, useState } from 'react';
import { useI18n } from '../i18n';
import { getLocalNode } from '../lib/desktop';
import { useNodeSessions } from '../lib/hub/useNodeSessions';
import { createNodeClient } from '../lib/node';
import { applyNotification, completedName, mergeSessions, NOTICE_REPEAT_MS, sessionsFromList, type SessionMap } from './sessionModel';
import { summarizeSessions, type BubbleSummary } from './summary';

export interface BubbleSessions {
  summary: BubbleSummary;
  localSessionIds: ReadonlySet<string>;
  nodeIdBySession: ReadonlyMap<string, string>;
}

const NO_SESSIONS: SessionMap = new Map();

export function useBubbleSessions(onNotice: (text: string) => void): BubbleSessions {
  const { t } = useI18n();
  const remote = useNodeSessions();
  const [local, setLocal] = useState<SessionMap>(NO_SESSIONS);
  const noticeRef = useRef(onNotice);
  noticeRef.current = onNotice;
  const tRef = useRef(t);
  tRef.current = t;

  useEffect(() => {
    const options = getLocalNode();
    if (!options) return;
    const client = createNodeClient(options);
    let alive = true;
    let map: SessionMap = NO_SESSIONS;
    // Every reload and every notification takes a new number: an answer that arrives after a newer one
    // of either kind describes an older state and is dropped.
    let latest = 0;
    const lastNotice = new Map<string, number>();
    const publish = (next: SessionMap) => {
      map = next;
      if (alive) setLocal(next);
    };
    const reload = () => {
      const mine = ++latest;
      client.listSessionStates().then(
        (list) => {
          if (alive && mine === latest) publish(sessionsFromList(Array.isArray(list) ? list : []));
        },
        () => {
          // A failed reload keeps the list shown.
        },
      );
    };
    const stopNotify = client.subscribeNotify((note) => {
      if (!alive || note.kind === 'shell_tasks_changed') return;
      ++latest;
      const effect = applyNotification(map, note);
      if (note.kind === 'turn_completed' && typeof note.sessionId === 'string') {
        const name = completedName(map, note);
        const now = Date.now();
        const last = lastNotice.get(note.sessionId);
        if (last === undefined || now - last >= NOTICE_REPEAT_MS) {
          lastNotice.set(note.sessionId, now);
          noticeRef.current(name ? tRef.current('bubble.completedName', { name }) : tRef.current('bubble.completed'));
        }
      }
      if (effect.next) publish(effect.next);
      if (effect.reload) reload();
    });
    const onVisible = () => {
      if (document.visibilityState === 'visible') reload();
    };
    document.addEventListener('visibilitychange', onVisible);
    window.addEventListener('online', reload);
    reload();
    return () => {
      alive = false;
      stopNotify();
      document.removeEventListener('visibilitychange', onVisible);
      window.removeEventListener('online', reload);
    };
  }, []);

  return useMemo(() => {
    const { list, localSessionIds, nodeIdBySession } = mergeSessions(local, remote);
    return { summary: summarizeSessions(list), localSessionIds, nodeIdBySession };
  }, [local, remote]);
}
