// One chat's event list kept in memory: the latest stored page, then the live stream, delivered in
// batches; reconnection after a break, an idle watchdog, pausing while the page is hidden, earlier pages
// and the detail refill. Plain TypeScript with one listener, so the React hook stays a thin wrapper and the
// logic can be driven with fake timers.

import { errorMessage } from '../chrome/connectionErrors';
import type { NodeClient, SessionEvent } from '../../lib/node';
import { acceptNewEvents } from './acceptEvents';
import { createEventBatcher, type EventBatcher } from './eventBatcher';
import { EventLog } from './eventLog';

export const EVENT_CAP = 3_000;
export const RETRY_DELAY_MS = 1_000;
export const WATCHDOG_EVERY_MS = 5_000;
export const IDLE_LIMIT_MS = 30_000;

export const FEED_ERRORS = {
  noClient: '未选择节点',
  auth: '网关凭据已失效，请重新打开该节点',
  disconnected: (delayMs: number) => `SSE 连接断开（${delayMs}ms 后重连）`,
  idle: 'SSE 连接空闲超时，正在重连…',
  earlier: (message: string) => `加载更早的记录失败: ${message}`,
} as const;

export interface SessionEventsSnapshot {
  /**
   * Ascending `seq`, each event once. A new log with each change; a streamed batch extends the last one
   * without copying what the chat already holds.
   */
  events: EventLog;
  connected: boolean;
  error: string | null;
  /** Whether older events exist; null until known. */
  hasMore: boolean | null;
  loadingEarlier: boolean;
}

export interface SessionEventFeedOptions {
  detail?: boolean;
  pauseWhenHidden?: boolean;
}

/** The state of one opened stream; a new open (or stop) closes it, and its late callbacks see `closed`. */
interface StreamRun {
  sessionId: string;
  force: boolean;
  closed: boolean;
  paused: boolean;
  /** Stopped for credentials: nothing re-subscribes until the next open. */
  authStopped: boolean;
  retryTimer: ReturnType<typeof setTimeout> | null;
  unsubscribe: (() => void) | null;
  /** Counts subscriptions, so that a callback of an ended one is recognised. */
  subscription: number;
  watchdog: ReturnType<typeof setInterval> | null;
  lastActivity: number;
  delay: number;
  removeListeners: () => void;
}

const seqOf = (e: SessionEvent) => Number(e.seq) || 0;
const bySeq = (a: SessionEvent, b: SessionEvent) => seqOf(a) - seqOf(b);

export class SessionEventFeed {
  private client: NodeClient | null = null;
  private projectId: string | null = null;
  private detail: boolean;
  private pauseWhenHidden: boolean;

  private snap: SessionEventsSnapshot = { events: EventLog.empty, connected: false, error: null, hasMore: null, loadingEarlier: false };
  private readonly listeners = new Set<() => void>();
  private lastSeq = 0;
  private generation = 0;
  private keepAll = false;
  private loadingEarlierRunning = false;
  private sessionId: string | null = null;
  private run: StreamRun | null = null;
  private readonly batcher: EventBatcher<SessionEvent>;

  constructor(client: NodeClient | null, projectId: string | null, options: SessionEventFeedOptions = {}) {
    this.client = client;
    this.projectId = projectId;
    this.detail = options.detail !== false;
    this.pauseWhenHidden = options.pauseWhenHidden !== false;
    this.batcher = createEventBatcher<SessionEvent>((batch) => this.append(batch));
  }

  // ---- what the hook reads ----

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getSnapshot = (): SessionEventsSnapshot => this.snap;

  /** The client and project the next open uses. */
  configure(client: NodeClient | null, projectId: string | null, pauseWhenHidden = true): void {
    this.client = client;
    this.projectId = projectId;
    this.pauseWhenHidden = pauseWhenHidden;
  }

  // ---- opening and closing ----

  readonly start = (sessionId: string): void => this.open(sessionId, true, false);
  readonly resume = (sessionId: string): void => this.open(sessionId, false, false);
  readonly retry = (sessionId: string): void => this.open(sessionId, false, true);

  readonly stop = (): void => {
    this.teardown();
  };

  /** Unmount: the pending batch goes with the stream. The feed can be opened again (React may remount). */
  dispose(): void {
    this.batcher.clear();
    this.teardown();
  }

  private open(sessionId: string, reset: boolean, force: boolean): void {
    this.teardown();
    if (reset) {
      this.generation++;
      this.batcher.clear();
      this.lastSeq = 0;
      this.keepAll = false;
      this.loadingEarlierRunning = false;
      this.update({ events: EventLog.empty, hasMore: null, loadingEarlier: false });
    }
    this.sessionId = sessionId;
    const client = this.client;
    if (!client) {
      this.update({ error: FEED_ERRORS.noClient });
      return;
    }
    this.update({ error: null });

    const run: StreamRun = {
      sessionId,
      force,
      closed: false,
      paused: false,
      authStopped: false,
      retryTimer: null,
      unsubscribe: null,
      subscription: 0,
      watchdog: null,
      lastActivity: Date.now(),
      delay: RETRY_DELAY_MS,
      removeListeners: () => {},
    };
    this.run = run;
    run.removeListeners = this.listenToPage(run);

    if (reset || this.lastSeq === 0) {
      const generation = this.generation;
      const current = () => !run.closed && generation === this.generation;
      client.getEvents(this.projectId ?? '', sessionId, { detail: this.detail }).then(
        (page) => {
          if (!current()) return;
          this.accept(page.events);
          this.update({ hasMore: page.hasMore });
          this.subscribeStream(run);
        },
        () => {
          // The live stream brings its own backfill; a failed first page is no reason to stay dark.
          if (current()) this.subscribeStream(run);
        },
      );
    } else {
      this.subscribeStream(run);
    }
  }

  private teardown(): void {
    const run = this.run;
    if (!run) return;
    this.run = null;
    run.closed = true;
    if (run.retryTimer !== null) clearTimeout(run.retryTimer);
    run.retryTimer = null;
    this.endSubscription(run);
    if (run.watchdog !== null) clearInterval(run.watchdog);
    run.watchdog = null;
    run.removeListeners();
    this.update({ connected: false });
  }

  // ---- the live stream ----

  private subscribeStream(run: StreamRun): void {
    const client = this.client;
    if (run.closed || !client) return;
    this.endSubscription(run);
    this.batcher.flush();
    run.lastActivity = Date.now();
    run.delay = RETRY_DELAY_MS;
    this.update({ connected: true, error: null });
    if (run.watchdog === null) run.watchdog = setInterval(() => this.watch(run), WATCHDOG_EVERY_MS);

    const subscription = ++run.subscription;
    const live = () => !run.closed && run.subscription === subscription;
    const unsubscribe = client.streamEvents(
      this.projectId ?? '',
      run.sessionId,
      (event) => {
        if (!live()) return;
        run.lastActivity = Date.now();
        this.accept([event]);
      },
      // The node client passes "auth" when the credentials were refused.
      ((reason?: unknown) => {
        if (live()) this.disconnect(run, reason);
      }) as () => void,
      {
        since: this.lastSeq,
        detail: this.detail,
        force: run.force,
        onActivity: () => {
          if (live()) run.lastActivity = Date.now();
        },
        onBackfillError: (err) => console.warn('[console] 会话历史回填失败: ' + errorMessage(err)),
      },
    );
    // The stream may have ended while it was being opened.
    if (live()) run.unsubscribe = unsubscribe;
    else unsubscribe();
  }

  private endSubscription(run: StreamRun): void {
    const end = run.unsubscribe;
    run.unsubscribe = null;
    run.subscription++;
    end?.();
  }

  private disconnect(run: StreamRun, reason: unknown, message?: string): void {
    if (run.closed || run.paused || run.retryTimer !== null) return;
    run.lastActivity = Date.now();
    this.endSubscription(run);
    if (reason === 'auth') {
      run.authStopped = true;
      this.update({ connected: false, error: FEED_ERRORS.auth });
      return;
    }
    const delay = run.delay;
    this.update({ connected: false, error: message ?? FEED_ERRORS.disconnected(delay) });
    run.retryTimer = setTimeout(() => {
      run.retryTimer = null;
      this.subscribeStream(run);
    }, delay);
  }

  private watch(run: StreamRun): void {
    if (run.closed || run.paused || run.authStopped) return;
    if (Date.now() - run.lastActivity > IDLE_LIMIT_MS) this.disconnect(run, 'idle', FEED_ERRORS.idle);
  }

  private listenToPage(run: StreamRun): () => void {
    if (typeof document === 'undefined' || typeof window === 'undefined') return () => {};
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') this.pause(run);
      else this.wake(run);
    };
    const onOnline = () => this.wake(run);
    const watchVisibility = this.pauseWhenHidden;
    if (watchVisibility) document.addEventListener('visibilitychange', onVisibility);
    window.addEventListener('online', onOnline);
    return () => {
      if (watchVisibility) document.removeEventListener('visibilitychange', onVisibility);
      window.removeEventListener('online', onOnline);
    };
  }

  private pause(run: StreamRun): void {
    if (run.closed) return;
    run.paused = true;
    if (run.retryTimer !== null) clearTimeout(run.retryTimer);
    run.retryTimer = null;
    this.endSubscription(run);
    run.lastActivity = Date.now();
    this.update({ connected: false });
  }

  private wake(run: StreamRun): void {
    if (run.closed || run.authStopped) return;
    run.paused = false;
    if (run.retryTimer !== null) clearTimeout(run.retryTimer);
    run.retryTimer = null;
    run.delay = RETRY_DELAY_MS;
    this.subscribeStream(run);
  }

  // ---- the list ----

  private accept(list: readonly SessionEvent[]): void {
    const { passed, lastSeq } = acceptNewEvents(list, this.lastSeq);
    if (passed.length === 0) return;
    this.lastSeq = lastSeq;
    this.batcher.push(passed);
  }

  private append(batch: SessionEvent[]): void {
    this.update({ events: this.capped(this.snap.events.append(batch)) });
  }

  /** The live list keeps the latest `EVENT_CAP` events, unless earlier pages were asked for. */
  private capped(log: EventLog): EventLog {
    return this.keepAll || log.length <= EVENT_CAP ? log : log.dropFront(log.length - EVENT_CAP);
  }

  readonly loadEarlier = async (): Promise<number> => {
    const client = this.client;
    const sessionId = this.sessionId;
    if (!client || !sessionId || this.loadingEarlierRunning || this.snap.hasMore === false) return 0;
    this.batcher.flush();
    const first = this.snap.events.at(0);
    if (!first) return 0;
    const generation = this.generation;
    this.loadingEarlierRunning = true;
    this.update({ loadingEarlier: true });
    try {
      const page = await client.getEvents(this.projectId ?? '', sessionId, { before: seqOf(first) });
      if (generation !== this.generation) return 0;
      const held = new Set(this.snap.events.toArray().map(seqOf));
      const older = page.events.filter((e) => !held.has(seqOf(e))).sort(bySeq);
      this.keepAll = true;
      this.update({ events: EventLog.of(older.concat(this.snap.events.toArray())), hasMore: page.hasMore });
      return page.events.length;
    } catch (err) {
      if (generation === this.generation) this.update({ error: FEED_ERRORS.earlier(errorMessage(err)) });
      return 0;
    } finally {
      if (generation === this.generation) {
        this.loadingEarlierRunning = false;
        this.update({ loadingEarlier: false });
      }
    }
  };

  readonly refillDetail = async (): Promise<number> => {
    const client = this.client;
    const sessionId = this.sessionId;
    if (!client || !sessionId || !this.run) return 0;
    this.batcher.flush();
    const generation = this.generation;
    try {
      const page = await client.getEvents(this.projectId ?? '', sessionId, { detail: true });
      if (generation !== this.generation) return 0;
      // Live events that came in meanwhile must be in the list before it is compared with the page.
      this.batcher.flush();
      const held = new Set(this.snap.events.toArray().map(seqOf));
      const added: SessionEvent[] = [];
      for (const e of page.events) {
        const seq = seqOf(e);
        if (seq > 0 && !held.has(seq)) {
          held.add(seq);
          added.push(e);
        }
      }
      if (added.length === 0) return 0;
      const all = this.snap.events.toArray().concat(added).sort(bySeq);
      for (const e of added) this.lastSeq = Math.max(this.lastSeq, seqOf(e));
      this.update({ events: this.capped(EventLog.of(all)) });
      return added.length;
    } catch {
      return 0;
    }
  };

  /** Follows the `detail` option: back to full detail refills the page first, then the stream re-opens. */
  async setDetail(detail: boolean): Promise<void> {
    if (detail === this.detail) return;
    this.detail = detail;
    const sessionId = this.sessionId;
    if (!this.run || sessionId === null) return;
    if (detail) await this.refillDetail();
    if (this.run && !this.run.closed && this.sessionId === sessionId) this.open(sessionId, false, false);
  }

  private update(patch: Partial<SessionEventsSnapshot>): void {
    let changed = false;
    for (const key of Object.keys(patch) as Array<keyof SessionEventsSnapshot>) {
      if (this.snap[key] !== patch[key]) changed = true;
    }
    if (!changed) return;
    this.snap = { ...this.snap, ...patch };
    for (const listener of [...this.listeners]) listener();
  }
}
