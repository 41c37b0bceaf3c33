import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { EventsPage, NodeClient, SessionEvent, StreamEventsOptions } from '../../lib/node';
import { createEventBatcher } from './eventBatcher';
import { EVENT_CAP, FEED_ERRORS, SessionEventFeed } from './sessionEventFeed';

const ev = (seq: number, type = 'assistant_delta'): SessionEvent => ({ sessionId: 's1', seq, ts: `t${seq}`, type, data: {} });
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => ev(from + i));
const page = (events: SessionEvent[], hasMore = false): EventsPage => ({
  events,
  hasMore,
  latestSeq: events.at(-1)?.seq ?? 0,
  earliestSeq: events[0]?.seq ?? 0,
});

interface Subscription {
  sessionId: string;
  options: StreamEventsOptions;
  emit(...events: SessionEvent[]): void;
  close(reason?: string): void;
  ended: boolean;
}

/** A node client whose answers and streams the test drives by hand. */
function fakeClient() {
  const subs: Subscription[] = [];
  const pages: Array<{ options: unknown; resolve(p: EventsPage): void; reject(e: Error): void }> = [];
  const client = {
    getEvents: vi.fn((_p: string, _s: string, options: unknown) => new Promise<EventsPage>((resolve, reject) => pages.push({ options, resolve, reject }))),
    streamEvents: vi.fn((_p: string, sessionId: string, onEvent: (e: SessionEvent) => void, onClosed?: (reason?: string) => void, options: StreamEventsOptions = {}) => {
      const sub: Subscription = {
        sessionId,
        options,
        ended: false,
        emit: (...events) => events.forEach(onEvent),
        close: (reason) => onClosed?.(reason),
      };
      subs.push(sub);
      return () => {
        sub.ended = true;
      };
    }),
  };
  const live = () => subs.filter((s) => !s.ended);
  return { client: client as unknown as NodeClient, subs, pages, live, mock: client };
}

let fake: ReturnType<typeof fakeClient>;
let feed: SessionEventFeed;
const seqs = () => feed.getSnapshot().events.toArray().map((e) => e.seq);
const flushBatch = () => vi.advanceTimersByTime(50);

function setVisibility(state: 'hidden' | 'visible') {
  Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
  document.dispatchEvent(new Event('visibilitychange'));
}

beforeEach(() => {
  vi.useFakeTimers();
  fake = fakeClient();
  feed = new SessionEventFeed(fake.client, 'p1');
});
afterEach(() => {
  feed.dispose();
  setVisibility('visible');
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function startWith(events: SessionEvent[], hasMore = false) {
  feed.start('s1');
  fake.pages.shift()!.resolve(page(events, hasMore));
  await vi.advanceTimersByTimeAsync(0);
}

describe('createEventBatcher', () => {
  it('hands on at most one batch per delay, flushes and clears on demand', () => {
    const batches: number[][] = [];
    const b = createEventBatcher<number>((list) => batches.push(list));
    b.push([]);
    b.push([1, 2]);
    vi.advanceTimersByTime(30);
    b.push([3]);
    expect(batches).toEqual([]);
    vi.advanceTimersByTime(20);
    expect(batches).toEqual([[1, 2, 3]]);
    b.push([4]);
    b.flush();
    b.flush();
    b.push([5]);
    b.clear();
    vi.advanceTimersByTime(100);
    expect(batches).toEqual([[1, 2, 3], [4]]);
  });
});

describe('SessionEventFeed', () => {
  it('shows the latest page, then the live stream from its last event, each event once and in order', async () => {
    await startWith(range(1, 5), true);
    expect(fake.mock.getEvents).toHaveBeenCalledWith('p1', 's1', { detail: true });
    expect(fake.subs).toHaveLength(1);
    expect(fake.subs[0]!.options).toMatchObject({ since: 5, detail: true, force: false });
    expect(feed.getSnapshot()).toMatchObject({ connected: true, error: null, hasMore: true });
    // The stream's own backfill overlaps the page; a late older event arrives after newer ones.
    fake.subs[0]!.emit(ev(4), ev(5), ev(6), ev(8), ev(7), ev(8), ev(9));
    flushBatch();
    expect(seqs()).toEqual([1, 2, 3, 4, 5, 6, 8, 9]);
  });

  it('delivers a fast stream in one render per 50 ms', async () => {
    await startWith([]);
    let renders = 0;
    feed.subscribe(() => renders++);
    for (let i = 1; i <= 100; i++) {
      fake.subs[0]!.emit(ev(i));
      vi.advanceTimersByTime(1);
    }
    flushBatch();
    expect(seqs()).toHaveLength(100);
    expect(renders).toBe(2); // 100 events over 100 ms
  });

  it('keeps the last 3,000 live events, and everything once earlier pages were loaded', async () => {
    await startWith(range(4001, 4010), true);
    fake.subs[0]!.emit(...range(4011, 8010));
    flushBatch();
    expect(seqs()).toHaveLength(EVENT_CAP);
    expect(seqs()[0]).toBe(5011);

    const loading = feed.loadEarlier();
    expect(fake.pages[0]!.options).toEqual({ before: 5011 });
    fake.pages.shift()!.resolve(page(range(4911, 5011), true)); // overlaps the held list by one
    expect(await loading).toBe(101);
    expect(seqs()).toHaveLength(EVENT_CAP + 100);
    fake.subs[0]!.emit(...range(8011, 8500));
    flushBatch();
    expect(seqs()).toHaveLength(EVENT_CAP + 100 + 490);
    expect(seqs()[0]).toBe(4911);
  });

  it('reconnects 1 s after a break and continues from the last event', async () => {
    await startWith(range(1, 3));
    fake.subs[0]!.emit(ev(4));
    fake.subs[0]!.close();
    expect(feed.getSnapshot()).toMatchObject({ connected: false, error: FEED_ERRORS.disconnected(1000) });
    expect(feed.getSnapshot().error).toBe('SSE 连接断开（1000ms 后重连）');
    fake.subs[0]!.close(); // a second report while the retry waits changes nothing
    vi.advanceTimersByTime(999);
    expect(fake.subs).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(fake.subs).toHaveLength(2);
    expect(fake.subs[1]!.options.since).toBe(4);
    expect(feed.getSnapshot()).toMatchObject({ connected: true, error: null });
    expect(seqs()).toEqual([1, 2, 3, 4]); // the batch was handed on before subscribing again
  });

  it('stops for refused credentials and does not retry', async () => {
    await startWith(range(1, 2));
    fake.subs[0]!.close('auth');
    expect(feed.getSnapshot().error).toBe(FEED_ERRORS.auth);
    vi.advanceTimersByTime(120_000);
    window.dispatchEvent(new Event('online'));
    expect(fake.live()).toHaveLength(0);
    feed.retry('s1');
    expect(fake.live()).toHaveLength(1);
    expect(fake.live()[0]!.options.force).toBe(true);
  });

  it('treats 30 s without data as a break; keep-alives count as data; nothing times out while hidden', async () => {
    await startWith([]);
    vi.advanceTimersByTime(20_000);
    fake.subs[0]!.options.onActivity!();
    vi.advanceTimersByTime(25_000);
    expect(feed.getSnapshot().error).toBeNull();
    vi.advanceTimersByTime(10_000);
    expect(feed.getSnapshot().error).toBe('SSE 连接空闲超时，正在重连…');
    expect(fake.live()).toHaveLength(0);
    vi.advanceTimersByTime(1_000);
    expect(fake.live()).toHaveLength(1);

    setVisibility('hidden');
    expect(fake.live()).toHaveLength(0);
    expect(feed.getSnapshot()).toMatchObject({ connected: false, error: null });
    vi.advanceTimersByTime(120_000);
    expect(fake.subs).toHaveLength(2);
    expect(feed.getSnapshot().error).toBeNull();
    setVisibility('visible');
    expect(fake.live()).toHaveLength(1);
    expect(feed.getSnapshot().connected).toBe(true);
  });

  it('stays connected while hidden when asked to', async () => {
    feed = new SessionEventFeed(fake.client, 'p1', { pauseWhenHidden: false });
    await startWith([]);
    setVisibility('hidden');
    expect(fake.live()).toHaveLength(1);
  });

  it('drops the answers that belong to a chat no longer shown', async () => {
    feed.start('s1');
    feed.start('s2');
    fake.pages[0]!.resolve(page(range(1, 5)));
    await vi.advanceTimersByTimeAsync(0);
    expect(seqs()).toEqual([]);
    expect(fake.subs).toHaveLength(0);
    fake.pages[1]!.resolve(page([ev(7)]));
    await vi.advanceTimersByTimeAsync(60);
    expect(seqs()).toEqual([7]);
    expect(fake.subs.map((s) => s.sessionId)).toEqual(['s2']);
  });

  it('opens the stream even when the first page fails, and says so without a client', async () => {
    feed.start('s1');
    fake.pages.shift()!.reject(new Error('HTTP 500'));
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.subs).toHaveLength(1);
    expect(fake.subs[0]!.options.since).toBe(0);

    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    fake.subs[0]!.options.onBackfillError!(new Error('gone'));
    expect(warn).toHaveBeenCalledWith('[console] 会话历史回填失败: gone');

    const lonely = new SessionEventFeed(null, 'p1');
    lonely.start('s1');
    expect(lonely.getSnapshot().error).toBe('未选择节点');
  });

  it('resumes a chat it holds without fetching the page again', async () => {
    await startWith(range(1, 3));
    feed.stop();
    expect(fake.live()).toHaveLength(0);
    feed.resume('s1');
    expect(fake.mock.getEvents).toHaveBeenCalledTimes(1);
    expect(fake.live()[0]!.options.since).toBe(3);
    expect(seqs()).toEqual([1, 2, 3]);
  });

  it('reports a failed earlier page and keeps the list', async () => {
    await startWith(range(10, 12), true);
    const loading = feed.loadEarlier();
    expect(feed.getSnapshot().loadingEarlier).toBe(true);
    expect(await feed.loadEarlier()).toBe(0); // one load at a time
    fake.pages.shift()!.reject(new Error('boom'));
    expect(await loading).toBe(0);
    expect(feed.getSnapshot()).toMatchObject({ error: '加载更早的记录失败: boom', loadingEarlier: false });
    expect(seqs()).toEqual([10, 11, 12]);
  });

  it('refills the detail the reduced stream left out, then follows the full stream', async () => {
    feed = new SessionEventFeed(fake.client, 'p1', { detail: false });
    feed.start('s1');
    expect(fake.pages[0]!.options).toEqual({ detail: false });
    fake.pages.shift()!.resolve(page([ev(1, 'turn_start'), ev(4, 'tool_started')]));
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.subs[0]!.options.detail).toBe(false);

    const switching = feed.setDetail(true);
    fake.subs[0]!.emit(ev(5, 'tool_finished')); // arrives while the full page is on its way
    fake.pages.shift()!.resolve(page([ev(1, 'turn_start'), ev(2), ev(3), ev(4, 'tool_started'), ev(5, 'tool_finished')]));
    await switching;
    expect(seqs()).toEqual([1, 2, 3, 4, 5]);
    expect(fake.live()).toHaveLength(1);
    expect(fake.live()[0]!.options).toMatchObject({ detail: true, since: 5 });
  });
});
