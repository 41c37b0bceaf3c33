import { encodeBase64 } from '../../gateway/base64';
import type { EventMessage, NotifyMessage, TerminalMessage } from '../../gateway/messages';
import { parseJsonBytes } from '../../gateway/messages';
import type { NodeNotification, SessionEvent, TerminalRecord } from '../types';

// What the gateway's EVENT, NOTIFY and TERMINAL frames mean to a node client's subscribers.

/** One chat event with the project and chat it belongs to ("" when the frame does not say). */
export interface RoutedEvent {
  projectId: string;
  sessionId: string;
  event: SessionEvent;
}

type Json = Record<string, unknown>;

const isObject = (v: unknown): v is Json => v !== null && typeof v === 'object';
const text = (v: unknown): v is string => typeof v === 'string';

export function isoTime(ms: number): string {
  const d = new Date(ms);
  if (Number.isNaN(d.getTime())) throw new Error('时间戳超出范围: ' + ms);
  return d.toISOString();
}

/**
 * A node sends chat events one per frame, as a record with its own `type`, or several at once under
 * `vyBatch`; older nodes send the bare event data and leave the rest to the frame's fields.
 */
export function eventsOfFrame(m: EventMessage): RoutedEvent[] {
  const parsed = m.data.length === 0 ? undefined : parseJsonBytes(m.data, {});
  let records: unknown[] | null = null;
  if (isObject(parsed) && Array.isArray(parsed.vyBatch)) records = parsed.vyBatch;
  else if (isObject(parsed) && text(parsed.type)) records = [parsed];

  const frameTs = () => (m.ts !== 0 ? isoTime(m.ts) : new Date().toISOString());
  if (!records) {
    return [
      {
        projectId: m.projectId,
        sessionId: m.sessionId,
        event: { seq: m.seq, ts: frameTs(), type: m.type, data: isObject(parsed) ? parsed : {} },
      },
    ];
  }
  return records.map((item) => {
    const r: Json = isObject(item) ? item : {};
    return {
      projectId: text(r.projectId) ? r.projectId : m.projectId,
      sessionId: text(r.sessionId) ? r.sessionId : m.sessionId,
      event: {
        seq: Number(r.seq) || 0,
        ts: text(r.ts) ? r.ts : frameTs(),
        type: text(r.type) ? r.type : m.type,
        data: isObject(r.data) ? r.data : {},
      },
    };
  });
}

/** Whether a subscriber of (projectId, sessionId) gets this event; an empty id on either side matches. */
export function concerns(projectId: string, sessionId: string, routed: RoutedEvent): boolean {
  if (sessionId !== '' && routed.sessionId !== '' && sessionId !== routed.sessionId) return false;
  if (projectId !== '' && routed.projectId !== '' && projectId !== routed.projectId) return false;
  return true;
}

export function notificationOfFrame(m: NotifyMessage): NodeNotification {
  const parsed = parseJsonBytes(m.data, {});
  const inner = isObject(parsed) ? parsed.data : undefined;
  const data = isObject(inner) && !Array.isArray(inner) ? inner : parsed;
  const n: NodeNotification = { kind: m.kind, sessionId: m.sessionId, ts: isoTime(m.ts), data };
  if (m.projectId !== '') n.projectId = m.projectId;
  return n;
}

/** A terminal output record, or null for a frame without a terminal. */
export function terminalRecordOfFrame(m: TerminalMessage): TerminalRecord | null {
  if (m.terminalId === '') return null;
  return {
    terminalId: m.terminalId,
    kind: m.kind || 'data',
    seq: m.seq,
    ts: new Date().toISOString(),
    data: m.data.length ? encodeBase64(m.data) : '',
  };
}

/** The events of a get_events answer, in sequence order. */
export function backfillEvents(answer: unknown): SessionEvent[] {
  const list = Array.isArray(answer) ? answer : isObject(answer) && Array.isArray(answer.events) ? answer.events : [];
  return list
    .map((item: unknown) => {
      const e: Json = isObject(item) ? item : {};
      return { seq: Number(e.seq) || 0, ts: e.ts as string | number, type: e.type as string, data: e.data ?? {} };
    })
    .sort((a, b) => a.seq - b.seq);
}
