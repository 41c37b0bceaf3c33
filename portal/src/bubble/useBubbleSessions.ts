// The user's tasks for the bubble: the local node's chats, reloaded whole at start, whenever the notification
// stream (re)opens, when the page becomes visible and when the browser is online again, and patched by the
// node's notifications in between; the remote nodes' chats from the realtime channel. A finished turn is
// announced once through `onNotice`.

import { useEffect, useMemo, useRef, useState } from 'react';
import { useI18n } from '../i18n';
import { getLocalNode } from '../lib/desktop';
import { useNodeSessions } from '../lib/hub/useNodeSessions';
import { createNodeClient } from '../lib/node';
import {
  applyNotification,
  completedBetween,
  completedName,
  mergeSessions,
  NOTICE_REPEAT_MS,
  sessionsFromList,
  type SessionMap,
} from './sessionModel';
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
    const announce = (sessionId: string, name: string | null) => {
      const now = Date.now();
      const last = lastNotice.get(sessionId);
      if (last !== undefined && now - last < NOTICE_REPEAT_MS) return;
      lastNotice.set(sessionId, now);
      noticeRef.current(name ? tRef.current('bubble.completedName', { name }) : tRef.current('bubble.completed'));
    };
    // `missed`: the reload follows a (re)opened notification stream, so a turn that ended while no stream
    // was open is announced from the list, as its notification would have been.
    const reload = (missed = false) => {
      const mine = ++latest;
      client.listSessionStates().then(
        (list) => {
          if (!alive || mine !== latest) return;
          const next = sessionsFromList(Array.isArray(list) ? list : []);
          if (missed) for (const s of completedBetween(map, next)) announce(s.sessionId, s.name?.trim() || null);
          publish(next);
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
      if (note.kind === 'turn_completed' && typeof note.sessionId === 'string') announce(note.sessionId, completedName(map, note));
      if (effect.next) publish(effect.next);
      if (effect.reload) reload();
    }, () => reload(true));
    const onVisible = () => {
      if (document.visibilityState === 'visible') reload();
    };
    document.addEventListener('visibilitychange', onVisible);
    const onOnline = () => reload();
    window.addEventListener('online', onOnline);
    reload();
    return () => {
      alive = false;
      stopNotify();
      document.removeEventListener('visibilitychange', onVisible);
      window.removeEventListener('online', onOnline);
    };
  }, []);

  return useMemo(() => {
    const { list, localSessionIds, nodeIdBySession } = mergeSessions(local, remote);
    return { summary: summarizeSessions(list), localSessionIds, nodeIdBySession };
  }, [local, remote]);
}
