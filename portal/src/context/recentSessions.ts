// The chats opened last (from the palette, the console or a device page), newest first.

export const RECENT_SESSIONS_KEY = 'vyagent.portal.recentSessions';
export const MAX_RECENT_SESSIONS = 8;

export interface RecentSession {
  sessionId: string;
  nodeId: string;
  projectId: string;
  fleetId: string;
  nodeLabel: string;
  projectName: string;
  sessionName: string | null;
  /** When it was opened, in milliseconds since the Unix epoch. */
  at: number;
}

export type RecentSessionInput = Omit<RecentSession, 'at'>;

const isText = (v: unknown): v is string => typeof v === 'string';

function hasIds(v: unknown): v is RecentSession {
  if (!v || typeof v !== 'object') return false;
  const e = v as Record<string, unknown>;
  return isText(e.sessionId) && isText(e.nodeId) && isText(e.projectId);
}

/** The stored entries that name a chat; anything unreadable reads as fewer entries, never as a failure. */
export function readRecentSessions(): RecentSession[] {
  try {
    const list: unknown = JSON.parse(localStorage.getItem(RECENT_SESSIONS_KEY) ?? '[]');
    return Array.isArray(list) ? list.filter(hasIds) : [];
  } catch {
    return [];
  }
}

const sameChat = (a: RecentSessionInput, b: RecentSessionInput) =>
  a.sessionId === b.sessionId && a.nodeId === b.nodeId && a.projectId === b.projectId;

export function pushRecentSession(entry: RecentSessionInput, now: number = Date.now()): void {
  const next = [{ ...entry, at: now }, ...readRecentSessions().filter((e) => !sameChat(e, entry))].slice(0, MAX_RECENT_SESSIONS);
  try {
    localStorage.setItem(RECENT_SESSIONS_KEY, JSON.stringify(next));
  } catch {
    // Recent chats are a convenience: a full or denied storage keeps the old list.
  }
}
