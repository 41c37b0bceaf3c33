// The per-node chat lists that the realtime provider keeps from node information and status updates.

export interface NodeSessionSummary {
  projectId: string;
  projectName: string;
  sessionId: string;
  name: string | null;
  status: string;
  lastUserMessage: string | null;
  lastStartedAt: string | null;
  lastCompletedAt: string | null;
}

export const SESSION_DELETED = 'deleted';

const isText = (v: unknown): v is string => typeof v === 'string';
const textOrNull = (v: unknown) => (isText(v) ? v : null);

/** The chats of one node's information record, or null when it carries no `sessions` list. */
export function parseNodeSessions(info: unknown): NodeSessionSummary[] | null {
  if (!info || typeof info !== 'object') return null;
  const { sessions, projects } = info as { sessions?: unknown; projects?: unknown };
  if (!Array.isArray(sessions)) return null;
  const names = new Map<string, string>();
  if (Array.isArray(projects)) {
    for (const p of projects) {
      if (p && typeof p === 'object' && isText((p as { id?: unknown }).id)) {
        const { id, name } = p as { id: string; name?: unknown };
        names.set(id, isText(name) ? name : id);
      }
    }
  }
  const out: NodeSessionSummary[] = [];
  for (const s of sessions) {
    if (!s || typeof s !== 'object') continue;
    const r = s as Record<string, unknown>;
    if (!isText(r.projectId) || !isText(r.sessionId) || !isText(r.status)) continue;
    out.push({
      projectId: r.projectId,
      projectName: names.get(r.projectId) ?? r.projectId,
      sessionId: r.sessionId,
      name: textOrNull(r.name),
      status: r.status,
      lastUserMessage: textOrNull(r.lastUserMessage),
      lastStartedAt: textOrNull(r.lastStartedAt),
      lastCompletedAt: textOrNull(r.lastCompletedAt),
    });
  }
  return out;
}

export interface SessionStatusUpdate {
  projectId: string;
  sessionId: string;
  status: string;
  lastUserMessage?: string;
  lastStartedAt?: string;
}

/** Applies one status update; answers the same list object when nothing changed. */
export function applySessionStatus(list: NodeSessionSummary[], u: SessionStatusUpdate): NodeSessionSummary[] {
  const i = list.findIndex((s) => s.sessionId === u.sessionId && s.projectId === u.projectId);
  if (u.status === SESSION_DELETED) return i < 0 ? list : list.filter((_, k) => k !== i);
  if (i < 0) {
    return [
      ...list,
      {
        projectId: u.projectId,
        projectName: u.projectId,
        sessionId: u.sessionId,
        name: null,
        status: u.status,
        lastUserMessage: u.lastUserMessage ?? null,
        lastStartedAt: u.lastStartedAt ?? null,
        lastCompletedAt: null,
      },
    ];
  }
  const cur = list[i];
  const lastUserMessage = u.lastUserMessage ?? cur.lastUserMessage;
  const lastStartedAt = u.lastStartedAt ?? cur.lastStartedAt;
  if (cur.status === u.status && cur.lastUserMessage === lastUserMessage && cur.lastStartedAt === lastStartedAt) return list;
  const next = list.slice();
  next[i] = { ...cur, status: u.status, lastUserMessage, lastStartedAt };
  return next;
}
