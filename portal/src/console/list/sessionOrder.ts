// The chat list's order and search, apart from the view so that they can be checked on their own.

export interface ListedSession {
  sessionId: string;
  name?: string | null;
  status?: string;
  /** ISO time of the chat's last save. */
  savedAt?: string | null;
}

const savedTime = (s: ListedSession): number => {
  const ms = typeof s.savedAt === 'string' ? Date.parse(s.savedAt) : Number.NaN;
  // A chat without a readable time sinks below every dated one.
  return Number.isFinite(ms) ? ms : Number.NEGATIVE_INFINITY;
};

/**
 * Pinned chats first, then the others; each group newest save first, equal times in their listed order.
 * With a search text only the chats whose name holds it (ignoring case) remain.
 */
export function orderSessions<T extends ListedSession>(sessions: readonly T[], pinned: readonly string[], query = ''): T[] {
  const wanted = query.trim().toLowerCase();
  const pins = new Set(pinned);
  return sessions
    .filter((s) => wanted === '' || (s.name ?? '').toLowerCase().includes(wanted))
    .map((s, index) => ({ s, index, pinned: pins.has(s.sessionId) ? 0 : 1, time: savedTime(s) }))
    .sort((a, b) => a.pinned - b.pinned || (b.time === a.time ? 0 : b.time > a.time ? 1 : -1) || a.index - b.index)
    .map(({ s }) => s);
}
