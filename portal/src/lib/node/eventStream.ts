// The chat event stream shared by every chat a client follows: one connection carries the events of all
// chats, each subscriber gets its own chat's events, and a backfill over HTTP closes the gap between the
// subscriber's last known event and the moment the connection delivers.

import { openSseConnection, type SseConnection } from './sseConnection';
import type { SessionEvent, StreamCloseReason, StreamEventsOptions, Unsubscribe } from './types';

export const EVENT_STREAM_CLOSE_DELAY_MS = 2_000;
export const EVENT_STREAM_STALE_MS = 25_000;

interface Subscriber {
  sessionId: string;
  onEvent: (event: SessionEvent) => void;
  onClosed?: (reason?: StreamCloseReason) => void;
  onBackfillError?: (error: unknown) => void;
  onActivity?: () => void;
  since: number;
  pending: SessionEvent[];
  synced: boolean;
  detail: boolean;
  conn: number;
}

interface Connection {
  handle: SseConnection;
  conn: number;
  detail: boolean;
  /** Ended on purpose for a detail switch: its end is nobody's business. */
  silent: boolean;
}

export interface EventStreamDeps {
  baseUrl: string;
  apiKey: string;
  /** The chat's events after `since`, over HTTP; resolves with the node's events page. */
  backfill(projectId: string, sessionId: string, since: number, detail: boolean): Promise<{ events?: unknown }>;
}

const isoNow = () => new Date().toISOString();

function toEvent(record: Record<string, unknown>, type: string): SessionEvent {
  return {
    seq: Number(record.seq) || 0,
    ts: (record.ts as string | number | undefined) ?? isoNow(),
    type,
    data: record.data ?? {},
  };
}

function deliver(sub: Subscriber, event: SessionEvent): void {
  try {
    sub.onEvent(event);
  } catch (err) {
    // One chat view failing must not cut the stream of every other chat.
    console.error('[node] event subscriber failed:', err);
  }
}

export class SharedEventStream {
  private readonly subs = new Set<Subscriber>();
  private current: Connection | null = null;
  private closeTimer: ReturnType<typeof setTimeout> | null = null;
  private conn = 0;
  private lastChunkAt = 0;

  constructor(private readonly deps: EventStreamDeps) {}

  subscribe(
    projectId: string,
    sessionId: string,
    onEvent: (event: SessionEvent) => void,
    onClosed: ((reason?: StreamCloseReason) => void) | undefined,
    options: StreamEventsOptions = {},
  ): Unsubscribe {
    if (this.closeTimer !== null) {
      clearTimeout(this.closeTimer);
      this.closeTimer = null;
    }
    const sub: Subscriber = {
      sessionId,
      onEvent,
      onClosed,
      onBackfillError: options.onBackfillError,
      onActivity: options.onActivity,
      since: options.since ?? 0,
      pending: [],
      synced: false,
      detail: options.detail !== false,
      conn: 0,
    };
    this.subs.add(sub);

    const wantDetail = this.wantsDetail();
    const open = this.current;
    if (open) {
      const changed = open.detail !== wantDetail;
      const stale = Date.now() - this.lastChunkAt > EVENT_STREAM_STALE_MS;
      if (changed || stale || options.force === true) {
        const silent = changed && !stale && options.force !== true;
        open.silent = silent;
        this.current = null;
        open.handle.abort();
        this.open();
        // Everyone moves to the new connection, so nobody hears of the old one ending.
        if (silent) for (const s of this.subs) s.conn = this.conn;
      }
    } else {
      this.open();
    }
    sub.conn = this.conn;

    void this.backfill(projectId, sub);

    let done = false;
    return () => {
      if (done) return;
      done = true;
      this.subs.delete(sub);
      if (this.subs.size === 0) this.scheduleClose();
    };
  }

  private wantsDetail(): boolean {
    for (const s of this.subs) if (s.detail) return true;
    return false;
  }

  private open(): void {
    const conn = ++this.conn;
    this.lastChunkAt = Date.now();
    const detail = this.wantsDetail();
    const url = this.deps.baseUrl + '/api/v1/events/stream' + (detail ? '' : '?detail=0');
    const connection: Connection = { handle: { abort() {} }, conn, detail, silent: false };
    this.current = connection;
    connection.handle = openSseConnection(url, this.deps.apiKey, {
      onChunk: () => {
        if (this.current !== connection) return;
        this.lastChunkAt = Date.now();
        for (const s of [...this.subs]) s.onActivity?.();
      },
      onRecord: (json, record) => {
        if (this.current !== connection || !json || typeof json !== 'object') return;
        const body = json as Record<string, unknown>;
        if (typeof body.sessionId !== 'string' || body.sessionId === '') return;
        const event = toEvent(body, record.event ?? '');
        for (const s of [...this.subs]) {
          if (s.sessionId !== body.sessionId) continue;
          if (s.synced) deliver(s, event);
          else s.pending.push(event);
        }
      },
      onEnd: (status) => this.ended(connection, status === 401 || status === 403 ? 'auth' : 'closed'),
    });
  }

  private ended(connection: Connection, reason: StreamCloseReason): void {
    if (this.current === connection) this.current = null;
    if (connection.silent) return;
    for (const s of [...this.subs]) {
      if (s.conn !== connection.conn) continue;
      try {
        s.onClosed?.(reason);
      } catch (err) {
        console.error('[node] event subscriber failed:', err);
      }
    }
  }

  private async backfill(projectId: string, sub: Subscriber): Promise<void> {
    let events: SessionEvent[] = [];
    let failure: unknown = null;
    try {
      const page = await this.deps.backfill(projectId, sub.sessionId, sub.since, sub.detail);
      if (Array.isArray(page?.events)) events = page.events as SessionEvent[];
    } catch (err) {
      failure = err;
    }
    if (!this.subs.has(sub)) return;
    const pending = sub.pending;
    sub.pending = [];
    sub.synced = true;
    // Stable sort: equal sequence numbers keep their order, backfilled ones first.
    const merged = events.concat(pending).sort((a, b) => (Number(a.seq) || 0) - (Number(b.seq) || 0));
    for (const event of merged) {
      if ((Number(event.seq) || 0) > sub.since) deliver(sub, event);
    }
    if (failure !== null) sub.onBackfillError?.(failure);
  }

  private scheduleClose(): void {
    if (this.closeTimer !== null) clearTimeout(this.closeTimer);
    this.closeTimer = setTimeout(() => {
      this.closeTimer = null;
      if (this.subs.size > 0 || !this.current) return;
      const connection = this.current;
      this.current = null;
      connection.handle.abort();
    }, EVENT_STREAM_CLOSE_DELAY_MS);
  }
}
