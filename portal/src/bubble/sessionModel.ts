// How the bubble's task list follows the nodes: the local node's notifications patch the list between
// whole reloads, and the remote nodes' chats (from the realtime channel) join it without doubles.

import type { NodeNotification } from '../lib/node';
import { isWaitingStatus, type BubbleSession } from './summary';

export type SessionMap = ReadonlyMap<string, BubbleSession>;

/** Two notices of the same chat's completion closer than this are one notice. */
export const NOTICE_REPEAT_MS = 1_500;

const isText = (v: unknown): v is string => typeof v === 'string';
const textOrNull = (v: unknown) => (isText(v) ? v : null);

/** The records of a `listSessionStates` answer; entries without ids or status are skipped. */
export function sessionsFromList(list: readonly unknown[]): Map<string, BubbleSession> {
  const map = new Map<string, BubbleSession>();
  for (const raw of list) {
    if (!raw || typeof raw !== 'object') continue;
    const r = raw as Record<string, unknown>;
    if (!isText(r.sessionId) || !isText(r.projectId) || !isText(r.status)) continue;
    map.set(r.sessionId, {
      sessionId: r.sessionId,
      projectId: r.projectId,
      name: textOrNull(r.name),
      status: r.status,
      lastUserMessage: textOrNull(r.lastUserMessage),
      lastStartedAt: textOrNull(r.lastStartedAt),
      lastCompletedAt: textOrNull(r.lastCompletedAt),
    });
  }
  return map;
}

export interface NotificationEffect {
  /** The new list to publish, or null when nothing is to be published. */
  next: Map<string, BubbleSession> | null;
  /** The chat is not known yet: the whole list is to be reloaded. */
  reload: boolean;
}

const NONE: NotificationEffect = { next: null, reload: false };
const RELOAD: NotificationEffect = { next: null, reload: true };
const FINISHED: Record<string, string> = { turn_completed: 'completed', turn_stopped: 'stopped', error: 'error' };

function tsText(ts: unknown): string | null {
  if (isText(ts)) return ts;
  if (typeof ts === 'number' && Number.isFinite(ts)) return new Date(ts).toISOString();
  return null;
}

/** What one notification of the local node does to the list. */
export function applyNotification(map: SessionMap, note: NodeNotification): NotificationEffect {
  const id = note.sessionId;
  if (!isText(id) || !id) return NONE;
  const known = map.get(id);
  const data = (note.data && typeof note.data === 'object' ? note.data : {}) as Record<string, unknown>;
  const withSession = (session: BubbleSession) => {
    const next = new Map(map);
    next.set(id, session);
    return next;
  };
  switch (note.kind) {
    case 'session_snapshot': {
      const state = data.state;
      if (!state || typeof state !== 'object') return NONE;
      if (!known) return RELOAD;
      const { status, name } = state as Record<string, unknown>;
      const nextStatus = isText(status) ? status : known.status;
      const nextName = isText(name) ? name : known.name;
      if (nextStatus === known.status && nextName === known.name) return NONE;
      return { next: withSession({ ...known, status: nextStatus, name: nextName }), reload: false };
    }
    case 'session_status':
      if (!isText(data.status)) return NONE;
      if (!known) return RELOAD;
      return { next: withSession({ ...known, status: data.status }), reload: false };
    case 'approval_request':
    case 'question_asked':
      if (!known) return RELOAD;
      return {
        next: withSession({ ...known, status: note.kind === 'approval_request' ? 'waiting_approval' : 'waiting_question' }),
        reload: false,
      };
    case 'turn_completed':
    case 'turn_stopped':
    case 'error': {
      if (!known) return { next: new Map(map), reload: false };
      const status = FINISHED[note.kind];
      const patch: BubbleSession = { ...known, status };
      if (status === 'completed') patch.lastCompletedAt = tsText(note.ts);
      return { next: withSession(patch), reload: false };
    }
    default:
      return NONE;
  }
}

/** The name a completion notice shows: the notification's own, else the stored chat's, else none. */
export function completedName(map: SessionMap, note: NodeNotification): string | null {
  const data = (note.data && typeof note.data === 'object' ? note.data : {}) as Record<string, unknown>;
  const own = isText(data.sessionName) ? data.sessionName.trim() : '';
  if (own) return own;
  const stored = isText(note.sessionId) ? (map.get(note.sessionId)?.name ?? '').trim() : '';
  return stored || null;
}

/** The chats `before` shows at work (running or waiting on the user) that `after` shows completed. */
export function completedBetween(before: SessionMap, after: SessionMap): BubbleSession[] {
  const done: BubbleSession[] = [];
  for (const [id, next] of after) {
    const prev = before.get(id);
    if (next.status === 'completed' && prev && (prev.status === 'running' || isWaitingStatus(prev.status))) done.push(next);
  }
  return done;
}

export interface MergedSessions {
  list: BubbleSession[];
  localSessionIds: Set<string>;
  nodeIdBySession: Map<string, string>;
}

/** The local chats followed by each remote chat not seen before (first node in the map's order wins). */
export function mergeSessions(local: SessionMap, remote: ReadonlyMap<string, readonly BubbleSession[]>): MergedSessions {
  const list = [...local.values()];
  const localSessionIds = new Set(local.keys());
  const seen = new Set(localSessionIds);
  const nodeIdBySession = new Map<string, string>();
  for (const [nodeId, sessions] of remote) {
    for (const s of sessions) {
      if (seen.has(s.sessionId)) continue;
      seen.add(s.sessionId);
      list.push(s);
      nodeIdBySession.set(s.sessionId, nodeId);
    }
  }
  return { list, localSessionIds, nodeIdBySession };
}
