// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeSseFetch, settle, sseEvent, type FakeSseFetch } from './fakeSseFetch';
import { createHttpNodeClient } from './httpClient';
import type { NodeClient, SessionEvent } from './types';

let fake: FakeSseFetch;
let backfills: Record<string, unknown>;
let client: NodeClient;

function makeClient(): NodeClient {
  return createHttpNodeClient({
    descriptor: { id: 'local', label: 'VYAgent Local', mode: 'http', endpoint: 'http://node.test', managed: true, admin: true },
    apiKey: 'k',
  });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  backfills = {};
  fake = fakeSseFetch((url) => {
    const session = decodeURIComponent(/sessions\/([^/]+)\/events/.exec(url)?.[1] ?? '');
    const answer = backfills[session];
    if (answer instanceof Error) throw answer;
    return { data: answer ?? { events: [] } };
  });
  vi.stubGlobal('fetch', fake.fetch);
  client = makeClient();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const seqs = (events: SessionEvent[]) => events.map((e) => e.seq);

function follow(sessionId: string, options: Parameters<NodeClient['streamEvents']>[4] = {}) {
  const events: SessionEvent[] = [];
  const closed = vi.fn();
  const stop = client.streamEvents('p', sessionId, (e) => events.push(e), closed, options);
  return { events, closed, stop };
}

describe('shared event stream', () => {
  it('carries two chats on one connection and gives each its own events after its backfill', async () => {
    backfills.a = { events: [{ seq: 3, type: 'x' }, { seq: 4, type: 'x' }, { seq: 5, type: 'x' }] };
    const a = follow('a', { since: 3 });
    const b = follow('b');
    expect(fake.opened('/events/stream')).toHaveLength(1);
    const [stream] = fake.opened('/events/stream');
    expect(stream!.url).toBe('http://node.test/api/v1/events/stream');
    // Events that arrive before the backfill answered wait for it and are merged in order.
    stream!.send(sseEvent('x', { sessionId: 'a', seq: 5 }) + sseEvent('x', { sessionId: 'a', seq: 6 }));
    await settle();
    expect(seqs(a.events)).toEqual([4, 5, 5, 6]);
    stream!.send(sseEvent('assistant_delta', { sessionId: 'b', seq: 1, ts: 't1', data: { text: 'hi' } }) + ': ping\n\n');
    stream!.send(sseEvent('x', { seq: 9 }) + 'data: broken\n\n' + sseEvent('x', { sessionId: 'a', seq: 7 }));
    await settle();
    expect(b.events).toEqual([{ seq: 1, ts: 't1', type: 'assistant_delta', data: { text: 'hi' } }]);
    expect(seqs(a.events)).toEqual([4, 5, 5, 6, 7]);
    // The backfill asked from the subscriber's own position, with the project header.
    expect(fake.requests).toContain('http://node.test/api/v1/sessions/a/events?since=3');
    expect(fake.requests).toContain('http://node.test/api/v1/sessions/b/events?since=0');
  });

  it('fills missing members of streamed events and tolerates a failing chat view', async () => {
    const thrower = client.streamEvents('a', 'a', () => {
      throw new Error('view bug');
    });
    const a = follow('a');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await settle();
    fake.opened('/events/stream')[0]!.send('data: {"sessionId":"a"}\n\n');
    await settle();
    expect(a.events).toEqual([{ seq: 0, ts: new Date().toISOString(), type: '', data: {} }]);
    expect(error).toHaveBeenCalled();
    thrower();
  });

  it('keeps the connection for 2 seconds after the last chat left, then closes it', async () => {
    const a = follow('a');
    const [first] = fake.opened('/events/stream');
    a.stop();
    a.stop(); // a second call changes nothing
    await vi.advanceTimersByTimeAsync(1_900);
    const b = follow('b');
    await vi.advanceTimersByTimeAsync(5_000);
    expect(fake.opened('/events/stream')).toHaveLength(1);
    expect(first!.aborted).toBe(false);
    b.stop();
    await vi.advanceTimersByTimeAsync(1_999);
    expect(first!.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(first!.aborted).toBe(true);
    await settle();
    expect(a.closed).not.toHaveBeenCalled();
    expect(b.closed).not.toHaveBeenCalled();
  });

  it('replaces a connection silent for more than 25 seconds; the earlier chats hear it close', async () => {
    const a = follow('a');
    await vi.advanceTimersByTimeAsync(20_000);
    fake.opened('/events/stream')[0]!.send(': keep-alive\n\n');
    await settle();
    await vi.advanceTimersByTimeAsync(20_000); // 20 s since the last chunk: still fresh
    const b = follow('b');
    expect(fake.opened('/events/stream')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(6_000); // now 26 s
    const c = follow('c');
    const [old, fresh] = fake.opened('/events/stream');
    expect(old!.aborted).toBe(true);
    expect(fresh!.aborted).toBe(false);
    await settle();
    expect(a.closed).toHaveBeenCalledTimes(1);
    expect(b.closed).toHaveBeenCalledTimes(1);
    expect(c.closed).not.toHaveBeenCalled();
    // The chats that heard the close subscribe again and share the new connection.
    a.stop();
    follow('a', { since: 4 });
    expect(fake.opened('/events/stream')).toHaveLength(2);
  });

  it('a forced subscription opens a new connection and the others hear the old one close', async () => {
    const a = follow('a');
    const b = follow('b', { force: true });
    await settle();
    expect(fake.opened('/events/stream')).toHaveLength(2);
    expect(a.closed).toHaveBeenCalledTimes(1);
    expect(b.closed).not.toHaveBeenCalled();
  });

  it('switches detail silently: a lone subscriber without detail gets a connection without deltas', async () => {
    const a = follow('a'); // detail
    const b = follow('b', { detail: false });
    expect(fake.opened('/events/stream')).toHaveLength(1); // someone still wants detail
    a.stop();
    b.stop();
    const c = follow('c', { detail: false });
    const streams = fake.opened('/events/stream');
    expect(streams).toHaveLength(2);
    expect(streams[1]!.url).toBe('http://node.test/api/v1/events/stream?detail=0');
    expect(fake.requests).toContain('http://node.test/api/v1/sessions/c/events?since=0&detail=0');
    await settle();
    expect(streams[0]!.aborted).toBe(true);
    expect([a.closed, b.closed, c.closed].map((f) => f.mock.calls.length)).toEqual([0, 0, 0]);
    // Asking for detail again switches back, silently too.
    const d = follow('d');
    await settle();
    expect(fake.opened('/events/stream')[2]!.url).toBe('http://node.test/api/v1/events/stream');
    expect([c.closed, d.closed].map((f) => f.mock.calls.length)).toEqual([0, 0]);
  });

  it('after a silent switch, a new connection that fails is still reported, however late the old one ends', async () => {
    fake.holdAborts = true; // the replaced connection's read ends only later
    const a = follow('a');
    a.stop();
    fake.statusFor.set('/events/stream', 500);
    const b = follow('b', { detail: false });
    const [old, fresh] = fake.opened('/events/stream');
    expect(old!.aborted).toBe(true);
    await settle(); // the new connection fails at once
    expect(b.closed).toHaveBeenCalledTimes(1);
    fake.release(old!);
    await settle();
    expect(b.closed).toHaveBeenCalledTimes(1);
    expect(a.closed).not.toHaveBeenCalled();
    expect(fresh!.status).toBe(500);
  });

  it('tells its chats when the connection ends by itself and does not reopen', async () => {
    const a = follow('a');
    const b = follow('b');
    await settle();
    fake.opened('/events/stream')[0]!.fail();
    await settle();
    expect(a.closed).toHaveBeenCalledTimes(1);
    expect(b.closed).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fake.opened('/events/stream')).toHaveLength(1);
  });

  it('says why it closed: "auth" when the node refuses the key, "closed" otherwise', async () => {
    fake.statusFor.set('/events/stream', 401);
    const refused = follow('a');
    await settle();
    expect(refused.closed).toHaveBeenCalledWith('auth');
    refused.stop();
    fake.statusFor.set('/events/stream', 500);
    const failed = follow('b', { force: true });
    await settle();
    expect(failed.closed).toHaveBeenCalledWith('closed');
  });

  it('delivers the backfill even when it fails, then reports the failure', async () => {
    backfills.a = new Error('backfill down');
    const onBackfillError = vi.fn();
    const a = follow('a', { onBackfillError });
    fake.opened('/events/stream')[0]!.send(sseEvent('x', { sessionId: 'a', seq: 2 }));
    await settle();
    expect(seqs(a.events)).toEqual([2]);
    expect(onBackfillError).toHaveBeenCalledTimes(1);
    expect(onBackfillError.mock.calls[0]![0]).toMatchObject({ code: 'network_error' });
  });

  it('calls every subscriber\'s activity hook for each chunk', async () => {
    const onActivity = vi.fn();
    follow('a', { onActivity });
    await settle();
    fake.opened('/events/stream')[0]!.send(': keep-alive\n\n');
    await settle();
    expect(onActivity).toHaveBeenCalledTimes(1);
  });
});

/** The times (ms after start) at which the streams on `part` were opened, while each answers `status`. */
async function openTimes(part: string, status: number, until: number): Promise<number[]> {
  fake.statusFor.set(part, status);
  const start = Date.now();
  const times: number[] = [];
  let seen = fake.opened(part).length;
  while (Date.now() - start < until) {
    await vi.advanceTimersByTimeAsync(100);
    await settle(2);
    while (fake.opened(part).length > seen) {
      seen++;
      times.push(Math.round((Date.now() - start) / 1000) * 1000);
    }
  }
  return times;
}

describe('terminal stream', () => {
  it('shares one connection and passes records with a terminal id to every subscriber', async () => {
    const a = vi.fn();
    const b = vi.fn();
    client.streamTerminals('p1', a);
    client.streamTerminals('p2', (r) => {
      b(r);
      throw new Error('view bug');
    });
    expect(fake.opened('/terminals/stream')).toHaveLength(1);
    const record = { terminalId: 't1', kind: 'data', seq: 1, data: 'aGk=' };
    fake.opened('/terminals/stream')[0]!.send(`data: ${JSON.stringify(record)}\n\ndata: {"kind":"x"}\n\n`);
    await settle();
    expect(a.mock.calls).toEqual([[record]]);
    expect(b.mock.calls).toEqual([[record]]);
  });

  it('retries after 1, 2, 4, 8, 15, 15 seconds while subscribers remain, and a success resets the delay', async () => {
    const closed = vi.fn();
    fake.statusFor.set('/terminals/stream', 500);
    const stop = client.streamTerminals('p', () => {}, closed);
    const times = await openTimes('/terminals/stream', 500, 46_000);
    expect(times).toEqual([1_000, 3_000, 7_000, 15_000, 30_000, 45_000]);
    expect(closed.mock.calls.length).toBe(7);
    fake.statusFor.set('/terminals/stream', 200);
    await vi.advanceTimersByTimeAsync(15_000);
    await settle();
    const live = fake.opened('/terminals/stream').at(-1)!;
    live.end();
    await settle();
    const count = fake.opened('/terminals/stream').length;
    await vi.advanceTimersByTimeAsync(1_000);
    expect(fake.opened('/terminals/stream')).toHaveLength(count + 1);
    stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fake.opened('/terminals/stream')).toHaveLength(count + 1);
  });

  it('stops for good when the node answers 503 (or 404), telling every subscriber once', async () => {
    fake.statusFor.set('/terminals/stream', 503);
    const a = vi.fn();
    const b = vi.fn();
    client.streamTerminals('p', () => {}, a);
    client.streamTerminals('p', () => {}, b);
    await settle();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fake.opened('/terminals/stream')).toHaveLength(1);
    expect([a.mock.calls.length, b.mock.calls.length]).toEqual([1, 1]);
  });

  it('closes when the last subscriber leaves and cancels a pending retry', async () => {
    fake.statusFor.set('/terminals/stream', 500);
    const stop = client.streamTerminals('p', () => {});
    await settle();
    stop();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(fake.opened('/terminals/stream')).toHaveLength(1);
  });
});

describe('notification stream', () => {
  it('passes every record to every listener and retries after 1, 2, 4, 8, 8 seconds', async () => {
    const got = vi.fn();
    const stop = client.subscribeNotify(got);
    client.subscribeNotify(got);
    const [first] = fake.opened('/notifications/stream');
    first!.send('data: {"kind":"session_status","sessionId":"s","data":{"status":"running"}}\n\n');
    await settle();
    expect(got).toHaveBeenCalledTimes(2);
    expect(got.mock.calls[0]![0]).toMatchObject({ kind: 'session_status', data: { status: 'running' } });
    first!.end();
    await settle();
    const times = await openTimes('/notifications/stream', 500, 24_000);
    expect(times).toEqual([1_000, 3_000, 7_000, 15_000, 23_000]);
    stop();
  });

  it('tells its listeners each time the connection opens, and not when the node refused it', async () => {
    const opened = vi.fn();
    const stop = client.subscribeNotify(() => {}, opened);
    await settle();
    expect(opened).toHaveBeenCalledTimes(1);
    fake.statusFor.set('/notifications/stream', 500);
    fake.opened('/notifications/stream')[0]!.end();
    await settle();
    await vi.advanceTimersByTimeAsync(1_000);
    expect([fake.opened('/notifications/stream').length, opened.mock.calls.length]).toEqual([2, 1]);
    fake.statusFor.delete('/notifications/stream');
    await vi.advanceTimersByTimeAsync(2_000);
    expect([fake.opened('/notifications/stream').length, opened.mock.calls.length]).toEqual([3, 2]);
    stop();
  });

  it('a listener that throws ends the connection, which is then opened again', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const calls = vi.fn();
    client.subscribeNotify((n) => {
      calls(n);
      throw new Error('listener bug');
    });
    const [first] = fake.opened('/notifications/stream');
    first!.send('data: {"kind":"a"}\n\ndata: {"kind":"b"}\n\n');
    await settle();
    expect(calls).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(fake.opened('/notifications/stream')).toHaveLength(2);
  });

  it('closes with its last listener and tries nothing more', async () => {
    const stop1 = client.subscribeNotify(() => {});
    const stop2 = client.subscribeNotify(() => {});
    stop1();
    expect(fake.opened('/notifications/stream')[0]!.aborted).toBe(false);
    stop2();
    expect(fake.opened('/notifications/stream')[0]!.aborted).toBe(true);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(fake.opened('/notifications/stream')).toHaveLength(1);
  });
});
