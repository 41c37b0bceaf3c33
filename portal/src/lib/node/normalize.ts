// Pages and records the client shapes itself, so the console can rely on every member being present
// whatever an older or newer node left out.

import type { EventsPage, SessionEvent, TurnReply, TurnsPage } from './types';

type Loose = Record<string, any> | null | undefined;

const asObject = (v: unknown): Record<string, any> => (v && typeof v === 'object' ? (v as Record<string, any>) : {});
const nonZero = (v: unknown): number | null => {
  const n = Number(v);
  return Number.isFinite(n) && n !== 0 ? n : null;
};
const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : Number(v) || 0);
const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
const text = (v: unknown): string => (typeof v === 'string' ? v : '');

export function normalizeEventsPage(answer: Loose): EventsPage {
  const a = asObject(answer);
  const events = list<SessionEvent>(a.events);
  return {
    events,
    latestSeq: nonZero(a.latestSeq) ?? (events.length ? num(events[events.length - 1]?.seq) : 0),
    earliestSeq: nonZero(a.earliestSeq) ?? (events.length ? num(events[0]?.seq) : 0),
    hasMore: a.hasMore === true,
  };
}

export function normalizeTurnsPage(answer: Loose): TurnsPage {
  const a = asObject(answer);
  const turns = list<any>(a.turns);
  const total = typeof a.total === 'number' && Number.isFinite(a.total) && a.total > 0 ? a.total : turns.length;
  return {
    turns,
    hasMore: a.hasMore === true,
    earliestSeq: nonZero(a.earliestSeq) ?? (turns.length ? num(asObject(turns[0]).startSeq) : 0),
    total,
    userTotal: typeof a.userTotal === 'number' && Number.isFinite(a.userTotal) ? a.userTotal : 0,
  };
}

export function normalizeTurnReply(answer: Loose): TurnReply {
  const a = asObject(answer);
  const reply = a.reply && typeof a.reply === 'object' && typeof a.reply.text === 'string' ? a.reply : null;
  return {
    startSeq: typeof a.startSeq === 'number' ? a.startSeq : 0,
    endSeq: typeof a.endSeq === 'number' ? a.endSeq : 0,
    status: text(a.status),
    startedAt: text(a.startedAt),
    endedAt: a.endedAt ?? null,
    userMessages: list(a.userMessages),
    reply,
    truncated: a.truncated === true,
    producedFiles: list(a.producedFiles),
  };
}
