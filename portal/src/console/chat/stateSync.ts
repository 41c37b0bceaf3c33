// Keeping a chat's state and the user's queued messages in step with what the node reports.

import type { SessionEvent, SessionState } from '../session/records';

/** JSON with object members sorted by name, so equal content compares equal whatever the member order. */
export function canonicalJson(value: unknown): string {
  if (value === undefined) return 'null';
  if (value === null || typeof value !== 'object') return JSON.stringify(value) ?? 'null';
  if (Array.isArray(value)) return '[' + value.map(canonicalJson).join(',') + ']';
  const o = value as Record<string, unknown>;
  const keys = Object.keys(o)
    .filter((k) => o[k] !== undefined)
    .sort();
  return '{' + keys.map((k) => JSON.stringify(k) + ':' + canonicalJson(o[k])).join(',') + '}';
}

/** The members the view shows, with the defaults a node may leave out. */
function comparable(s: SessionState): unknown[] {
  return [
    s.sessionId,
    s.status,
    s.model,
    s.providerId ?? null,
    s.name ?? null,
    s.nameSource ?? null,
    s.permissionMode ?? '',
    s.draft ?? '',
    s.messageCount,
    s.compaction,
    s.pendingSteers ?? [],
    s.approvals,
    s.questions,
  ];
}

/** Whether a new state shows anything the current one does not; an equal state is not applied. */
export function sameSessionState(a: SessionState | null, b: SessionState): boolean {
  return a !== null && canonicalJson(comparable(a)) === canonicalJson(comparable(b));
}

export interface SteerEntry {
  id: number;
  text: string;
  /** When it was sent, milliseconds. */
  at: number;
}

/**
 * The queue as the node lists it (`pendingSteers`, in order), reusing the local entries of the same texts,
 * followed by the local entries sent after the state was taken (the node could not know them yet).
 * Answers the old list when nothing changed.
 */
export function rebuildSteerQueue(
  local: readonly SteerEntry[],
  pendingSteers: readonly unknown[],
  stateTimeMs: number,
  nextId: () => number,
): readonly SteerEntry[] {
  const used = new Set<SteerEntry>();
  const out: SteerEntry[] = [];
  for (const raw of pendingSteers) {
    const text = typeof raw === 'string' ? raw : String(raw);
    const match = local.find((e) => !used.has(e) && e.text === text);
    if (match) {
      used.add(match);
      out.push(match);
    } else {
      out.push({ id: nextId(), text, at: stateTimeMs });
    }
  }
  for (const e of local) if (!used.has(e) && e.at > stateTimeMs) out.push(e);
  const same = out.length === local.length && out.every((e, i) => e.id === local[i]!.id && e.text === local[i]!.text);
  return same ? local : out;
}

/** The queue after new events: a message the node took leaves it, and an ended turn empties it. */
export function steerQueueAfterEvents(local: readonly SteerEntry[], fresh: readonly SessionEvent[]): readonly SteerEntry[] {
  let queue = local;
  for (const e of fresh) {
    if (queue.length === 0) break;
    if (e.type === 'turn_end' || e.type === 'interrupted' || e.type === 'error') return [];
    const data = (e.data ?? {}) as Record<string, unknown>;
    const text = e.type === 'queue_steering' ? data.text : e.type === 'turn_start' ? data.input : undefined;
    if (typeof text !== 'string') continue;
    const index = queue.findIndex((q) => q.text === text);
    if (index >= 0) queue = queue.filter((_, i) => i !== index);
  }
  return queue;
}

const API_KEY_MESSAGE = /api[ _]?key|未设置|未配置|not set|unauthorized/i;
const ANSWERED_ELSEWHERE = /answered|已回答/i;

/** The failure says the model has no usable key: the view then shows its model guide. */
export const mentionsMissingApiKey = (message: string) => API_KEY_MESSAGE.test(message);

/** An approval or question answer refused because it was answered already (in another window, say). */
export const answeredElsewhere = (message: string) => ANSWERED_ELSEWHERE.test(message);
