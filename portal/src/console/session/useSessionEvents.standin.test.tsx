import { act, renderHook } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { startStandinNode, type StandinNode } from '../../../../testing/standin-node/index.js';
import { createNodeClient, type NodeClient, type SessionEvent } from '../../lib/node';
import { SessionEventFeed } from './sessionEventFeed';
import { useSessionEvents } from './useSessionEvents';

// The hook against the stand-in node over real HTTP and its real event stream, while the scripted agent
// runs turns: batching, resumption after the node drops the stream, pausing while the page is hidden.

const P = 'desktop';
let node: StandinNode;
let client: NodeClient;

beforeAll(async () => {
  node = await startStandinNode({ env: { VYSTANDIN_AGENT_STEP_MS: '4', VYSTANDIN_KEEPALIVE_MS: '500' } });
  client = createNodeClient({
    descriptor: { id: 'local', label: 'local', mode: 'http', endpoint: node.url!, managed: true, admin: true },
    apiKey: node.adminKey!,
  });
});
afterAll(() => node?.stop());
afterEach(() => {
  Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
});

async function until<T>(what: string, probe: () => T | undefined | false | Promise<T | undefined | false>, ms = 60_000): Promise<T> {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
    await act(() => new Promise((r) => setTimeout(r, 20)));
  }
}

const api = (method: string, path: string, body?: unknown) => node.request(method, path, { body, headers: { 'X-Project-Id': P } });
const storedSeqs = async (sessionId: string) => {
  const seqs: number[] = [];
  for (let since = 0; ; ) {
    const page = (await api('GET', `/api/v1/sessions/${sessionId}/events?since=${since}`)).body.data;
    seqs.push(...page.events.map((e: SessionEvent) => e.seq));
    if (!page.hasMore) return seqs;
    since = seqs.at(-1)!;
  }
};
const openStreams = async () => (await node.request('GET', '/__standin/info')).body.data.streams.events as number;

async function openChat() {
  const sessionId = (await api('POST', '/api/v1/sessions', {})).body.data.sessionId as string;
  const hook = renderHook(() => useSessionEvents(client, P));
  act(() => hook.result.current.start(sessionId));
  await until('connected', () => hook.result.current.connected);
  return { sessionId, hook, ended: () => hook.result.current.events.toArray().some((e) => e.type === 'turn_end') };
}

describe('useSessionEvents against the stand-in node', () => {
  it('hands a fast turn on at most once per 50 ms, each event once', async () => {
    // The hook's own logic, timed where it hands the list on (React may render a little later).
    const sessionId = (await api('POST', '/api/v1/sessions', {})).body.data.sessionId as string;
    const feed = new SessionEventFeed(client, P);
    const changes: number[] = [];
    let last = feed.getSnapshot().events;
    feed.subscribe(() => {
      if (feed.getSnapshot().events !== last) {
        last = feed.getSnapshot().events;
        changes.push(performance.now());
      }
    });
    feed.start(sessionId);
    await until('connected', () => feed.getSnapshot().connected);
    await api('POST', `/api/v1/sessions/${sessionId}/turns`, { input: 'count [plain] [many:2500]' });
    await until('the turn end', () => feed.getSnapshot().events.toArray().some((e) => e.type === 'turn_end'));
    const events = feed.getSnapshot().events;
    expect(events.toArray().map((e) => e.seq)).toEqual(await storedSeqs(sessionId));
    expect(events.length).toBeGreaterThan(2500);
    const gaps = changes.slice(1).map((t, i) => t - changes[i]!);
    expect(Math.min(...gaps)).toBeGreaterThanOrEqual(45);
    feed.dispose();
  });

  it('picks the stream up again after the node drops it in the middle of a turn, losing nothing', async () => {
    const chat = await openChat();
    await api('POST', `/api/v1/sessions/${chat.sessionId}/turns`, { input: 'long one [plain] [slow] [many:400]' });
    await until('the reply under way', () => chat.hook.result.current.events.toArray().some((e) => e.type === 'reasoning_delta'));
    await node.request('POST', '/__standin/drop-streams', { body: { stream: 'events' } });
    await until('the break seen', () => chat.hook.result.current.error?.startsWith('SSE 连接断开'));
    expect(chat.hook.result.current.connected).toBe(false);
    await until('connected again', () => chat.hook.result.current.connected && chat.hook.result.current.error === null, 5_000);
    await until('the turn end', chat.ended);
    expect(chat.hook.result.current.events.toArray().map((e) => e.seq)).toEqual(await storedSeqs(chat.sessionId));
    chat.hook.unmount();
  });

  it('lets the stream go while the page is hidden and catches up when it is shown', async () => {
    const chat = await openChat();
    act(() => {
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    expect(chat.hook.result.current.connected).toBe(false);
    // The client keeps an unused connection for a moment before closing it.
    await until('the connection closed', async () => (await openStreams()) === 0, 6_000);
    await api('POST', `/api/v1/sessions/${chat.sessionId}/turns`, { input: 'while away [plain]' });
    await until('the turn run', async () => (await storedSeqs(chat.sessionId)).length > 5 && (await api('GET', `/api/v1/sessions/${chat.sessionId}/state`)).body.data.status === 'completed');
    expect(chat.hook.result.current.events).toHaveLength(0);

    act(() => {
      Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await until('the turn shown', chat.ended);
    expect(chat.hook.result.current.events.toArray().map((e) => e.seq)).toEqual(await storedSeqs(chat.sessionId));
    chat.hook.unmount();
  });
});
