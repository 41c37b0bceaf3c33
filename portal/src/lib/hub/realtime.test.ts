import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FrameType } from '../gateway/frame';
import { createHubRealtime, type RealtimeEvent } from './realtime';
import { authOk, credentialAnswer, FakeSocket, fakeSocketFactory, type FakeHub, installFakeHub, nodeState, notify, snapshot } from './testing/fakeGateway';

// The channel's decisions with a scripted Hub and gateway under fake timers. The same channel against the
// stand-in Hub over a real WebSocket is in realtime.standin.test.ts.

let hub: FakeHub;
let warn: ReturnType<typeof vi.spyOn>;
const T0 = Date.UTC(2025, 4, 3, 10, 0, 0);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  vi.spyOn(Math, 'random').mockReturnValue(0);
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  hub?.restore();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function started(answer: () => unknown = () => credentialAnswer(['n1'], T0 + 3_600_000)) {
  hub = installFakeHub(answer);
  const gw = fakeSocketFactory();
  const rt = createHubRealtime({ baseUrl: 'https://hub.test/', token: 't', socketFactory: gw.factory });
  const events: RealtimeEvent[] = [];
  rt.subscribe((e) => events.push(e));
  await rt.connect();
  return { rt, gw, events };
}

function accept(s: FakeSocket) {
  s.open();
  s.deliver(FrameType.AUTH_OK, authOk(true, '', T0));
}

describe('cursors', () => {
  it('a reconnect resumes each node from its cursor; a snapshot behind the cursor resets it and replays', async () => {
    const { rt, gw } = await started();
    const first = gw.last();
    expect(first.url).toBe('ws://gateway.test/gateway');
    accept(first);
    expect(rt.connected).toBe(true);
    first.deliver(FrameType.NOTIFY, notify({ seq: 41, ts: T0, kind: 'turn_done', nodeId: 'n1' }));
    first.serverClose();
    expect(rt.connected).toBe(false);

    await vi.advanceTimersByTimeAsync(999);
    expect(gw.sockets).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    const second = gw.last();
    accept(second);
    expect(second.summary()).toEqual([
      ['AUTH', 'cred-' + (T0 + 3_600_000)],
      ['SUBSCRIBE', ['n1']],
      ['RESUME', { since: 41, nodes: ['n1'] }],
    ]);

    second.deliver(FrameType.SNAPSHOT, snapshot(12, [nodeState('n1', true)]));
    expect(second.summary().slice(3)).toEqual([['RESUME', { since: 0, nodes: ['n1'] }]]);
    expect(warn).toHaveBeenCalledWith('[gateway-realtime] 网关事件游标回退（当前 seq=12），已重置 1 个节点的游标并重新回放');
  });

  it('the reconnect back-off doubles to 15 s and resets after a successful AUTH_OK', async () => {
    const { gw } = await started();
    const waits: number[] = [];
    for (let i = 0; i < 6; i++) {
      const before = Date.now();
      gw.last().serverClose();
      const count = gw.sockets.length;
      while (gw.sockets.length === count) await vi.advanceTimersByTimeAsync(250);
      waits.push(Date.now() - before);
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 15000, 15000]);
    accept(gw.last());
    gw.last().serverClose();
    await vi.advanceTimersByTimeAsync(1000);
    expect(gw.sockets).toHaveLength(8);
  });
});

describe('events', () => {
  it('snapshot, status and notify become typed events with the first fleet of each node', async () => {
    const fleets = [
      { id: 'fA', nodes: ['x'] },
      { id: 'fB', nodes: ['n1', 'x'] },
    ];
    const { gw, events } = await started(() => credentialAnswer(['n1', 'x'], T0 + 3_600_000, fleets));
    const s = gw.last();
    accept(s);
    s.deliver(FrameType.SNAPSHOT, snapshot(0, [nodeState('x', true, { sessions: [] }), nodeState('n1', false), nodeState('zz', true)]));
    s.deliver(FrameType.STATUS, nodeState('x', false));
    const note = notify({ seq: 3, ts: T0, kind: 'session_status', nodeId: 'x', projectId: 'p', sessionId: 's', data: { data: { status: 'running' } } });
    s.deliver(FrameType.NOTIFY, note);
    s.deliver(FrameType.NOTIFY, note); // replayed: dropped
    s.deliver(FrameType.NOTIFY, notify({ seq: 0, ts: T0, kind: 'hello', data: [1, 2] }));
    s.deliver(FrameType.NOTIFY, notify({ seq: 0, ts: T0, kind: 'hello', data: [1, 2] })); // no node: not de-duplicated
    s.deliverRaw(new Uint8Array([0x56, 0x59, 0x16, 0x00, 0x05, 0x01])); // broken frame: dropped with a warning
    expect(events).toEqual([
      { kind: 'nodeStatus', status: { fleetId: 'fA', nodeId: 'x', online: true } },
      { kind: 'nodeInfo', info: { fleetId: 'fA', nodeId: 'x', payload: { sessions: [] } } },
      { kind: 'nodeStatus', status: { fleetId: 'fB', nodeId: 'n1', online: false } },
      { kind: 'nodeStatus', status: { fleetId: '', nodeId: 'zz', online: true } },
      { kind: 'nodeStatus', status: { fleetId: 'fA', nodeId: 'x', online: false } },
      { kind: 'nodeNotify', notify: { fleetId: 'fA', nodeId: 'x', payload: { kind: 'session_status', sessionId: 's', projectId: 'p', ts: '2025-05-03T10:00:00.000Z', data: { status: 'running' } } } },
      { kind: 'nodeNotify', notify: { fleetId: '', nodeId: '', payload: { kind: 'hello', sessionId: '', projectId: '', ts: '2025-05-03T10:00:00.000Z', data: [1, 2] } } },
      { kind: 'nodeNotify', notify: { fleetId: '', nodeId: '', payload: { kind: 'hello', sessionId: '', projectId: '', ts: '2025-05-03T10:00:00.000Z', data: [1, 2] } } },
    ]);
    expect(warn).toHaveBeenCalledWith(expect.stringMatching(/^\[gateway-realtime\] 无法解码的帧: len\(5\)/));
  });

  it('a listener that throws does not stop the others', async () => {
    const { rt, gw, events } = await started();
    rt.subscribe(() => {
      throw new Error('bad listener');
    });
    const other: RealtimeEvent[] = [];
    rt.subscribe((e) => other.push(e));
    accept(gw.last());
    gw.last().deliver(FrameType.STATUS, nodeState('n1', true));
    expect([events.length, other.length]).toEqual([1, 1]);
  });
});

describe('credentials', () => {
  it('refreshes 30 s ahead at the earliest, and 5 minutes before a far expiry, besides every 5 minutes', async () => {
    await started(() => credentialAnswer(['n1'], T0 + 120_000));
    expect(hub.credentialCalls).toBe(1);
    await vi.advanceTimersByTimeAsync(29_999);
    expect(hub.credentialCalls).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(hub.credentialCalls).toBe(2);
  });

  it('a credential 1 h 2 min ahead is refreshed at 57 min, between the periodic refreshes', async () => {
    await started(() => credentialAnswer(['n1'], T0 + 62 * 60_000));
    await vi.advanceTimersByTimeAsync(57 * 60_000 - 1);
    expect(hub.credentialCalls).toBe(1 + 11);
    await vi.advanceTimersByTimeAsync(1);
    expect(hub.credentialCalls).toBe(1 + 11 + 1);
  });

  it('a scope change replaces the socket at once; no credential closes it', async () => {
    let answer: unknown = credentialAnswer(['n1'], T0 + 3_600_000);
    const { rt, gw } = await started(() => answer);
    accept(gw.last());
    answer = credentialAnswer(['n1', 'n2'], T0 + 3_600_000);
    await rt.resync();
    expect(gw.sockets).toHaveLength(2);
    expect(gw.sockets[0].closed).toBe(true);
    answer = { url: 'ws://gateway.test/gateway', credential: null, fleets: [] };
    await rt.resync();
    expect(gw.sockets[1].closed).toBe(true);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(gw.sockets).toHaveLength(2);
  });

  it('a gateway that keeps refusing is asked again with a growing back-off, not in a loop', async () => {
    const sockets: FakeSocket[] = [];
    let refuse = true;
    hub = installFakeHub(() => credentialAnswer(['n1'], T0 + 3_600_000));
    const rt = createHubRealtime({
      baseUrl: 'https://hub.test',
      token: 't',
      socketFactory: (url) => {
        if (sockets.length > 50) throw new Error('runaway reconnects');
        const s = new FakeSocket(url);
        sockets.push(s);
        queueMicrotask(() => {
          s.open();
          s.deliver(FrameType.AUTH_OK, refuse ? authOk(false, '凭据已过期') : authOk(true));
        });
        return s;
      },
    });
    await rt.connect();
    await vi.advanceTimersByTimeAsync(10_000);
    // Refusals at 0 s (fresh credential at once), 0 s, 1 s, 3 s and 7 s; the next would be at 15 s.
    expect(sockets).toHaveLength(5);
    expect(hub.credentialCalls).toBe(5);
    expect(warn).toHaveBeenCalledWith('[gateway-realtime] 网关拒绝连接: 凭据已过期');
    refuse = false;
    await vi.advanceTimersByTimeAsync(5_000);
    expect(rt.connected).toBe(true);
  });
});

describe('the notification stream', () => {
  it('backs off 5, 10, 20 and 40 s while failing, and 5 s again after a success', async () => {
    hub = installFakeHub(() => credentialAnswer(['n1'], T0 + 3_600_000));
    hub.streamMode = 'fail';
    const gw = fakeSocketFactory();
    const rt = createHubRealtime({ baseUrl: 'https://hub.test', token: 't', socketFactory: gw.factory });
    const seen: unknown[] = [];
    rt.subscribe((e) => e.kind === 'notification' && seen.push(e.notification));
    await rt.connect();
    await vi.advanceTimersByTimeAsync(0);
    const opensAt: number[] = [0];
    let count = hub.streamCalls;
    while (Date.now() - T0 < 80_000) {
      await vi.advanceTimersByTimeAsync(500);
      if (hub.streamCalls > count) {
        count = hub.streamCalls;
        opensAt.push(Date.now() - T0);
      }
      if (count === 4) hub.streamMode = 'open';
    }
    expect(opensAt).toEqual([0, 5_000, 15_000, 35_000, 75_000]);
    hub.pushToStream({ id: 'a', title: 'x', createdAt: new Date().toISOString() });
    await vi.advanceTimersByTimeAsync(0);
    expect(seen).toEqual([expect.objectContaining({ id: 'a' })]);
    hub.endStream();
    await vi.advanceTimersByTimeAsync(4_999);
    expect(hub.streamCalls).toBe(5);
    await vi.advanceTimersByTimeAsync(1);
    expect(hub.streamCalls).toBe(6);
  });

  it('after a 3-minute outage the replay delivers what was created from 5 s before it, once each, oldest first', async () => {
    const { events } = await started();
    const notes = () => events.filter((e) => e.kind === 'notification').map((e) => (e as { notification: { id: string } }).notification.id);
    hub.pushToStream({ id: 'live', createdAt: new Date(T0 - 2_000).toISOString() });
    await vi.advanceTimersByTimeAsync(0);
    const outage = Date.now();
    hub.streamMode = 'fail';
    hub.endStream();
    await vi.advanceTimersByTimeAsync(170_000); // several failed reconnects
    const at = (ms: number) => new Date(outage + ms).toISOString();
    hub.notifications = [
      { id: 'during2', createdAt: at(120_000) },
      { id: 'old', createdAt: at(-60_000) },
      { id: 'live', createdAt: at(-2_000) },
      { id: 'edge', createdAt: at(-5_000) },
      { id: 'during1', createdAt: at(60_000) },
    ];
    hub.streamMode = 'open';
    await vi.advanceTimersByTimeAsync(80_000);
    expect(hub.listCalls).toBeGreaterThan(0);
    expect(notes()).toEqual(['live', 'edge', 'during1', 'during2']);
  });
});

describe('close', () => {
  it('ends the socket, the stream and every timer, and reports the empty state', async () => {
    const { rt, gw } = await started();
    accept(gw.last());
    const states: unknown[] = [];
    rt.onState((s) => states.push(s));
    rt.close();
    expect(gw.last().closed).toBe(true);
    expect(states.at(-1)).toEqual({ connected: false, fleets: [] });
    const calls = [hub.credentialCalls, hub.streamCalls, gw.sockets.length];
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect([hub.credentialCalls, hub.streamCalls, gw.sockets.length]).toEqual(calls);
  });
});
