import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { encodeFrame, FrameType } from '../../gateway/frame';
import { utf8Encode } from '../../gateway/utf8';
import { WireWriter } from '../../gateway/wire';
import { authOk, type FakeSocket, fakeSocketFactory } from '../../hub/testing/fakeGateway';
import type { NodeClientOptions, NodeNotification, SessionEvent, TerminalRecord } from '../types';
import { GatewayCommandError } from './commandError';
import { createGatewayNodeClient, type GatewayNodeClient } from './createGatewayNodeClient';
import { gatewayHttpBase, type PeerFileAttempt, registerPeerFileAttempt } from './fileLink';
import { ackPayload, cmdsOf, eventPayload, readSubscribe, readTerminal, sentOf, terminalPayload } from './testing/gatewayFrames';

// The gateway client's decisions against a scripted gateway under fake timers. The same client against
// the stand-in Hub and node over real WebSockets is in gatewayClient.standin.test.ts.

const T0 = Date.UTC(2025, 4, 3, 10, 0, 0);
const URL_ = 'wss://gw.test:8443/gateway?v=1';
let warn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  registerPeerFileAttempt(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function options(gateway: Partial<NodeClientOptions['gateway']> | null = {}): NodeClientOptions {
  return {
    descriptor: { id: 'n1', label: 'Remote', mode: 'gateway', endpoint: URL_, managed: false, admin: false },
    gateway: gateway === null ? undefined : { url: URL_, auth: btoa('cred-n1'), scope: ['n1'], nodeId: 'n1', ...gateway },
  };
}

function make() {
  const gw = fakeSocketFactory();
  const client = createGatewayNodeClient(options({ socketFactory: gw.factory }));
  return { client, gw };
}

const tick = () => vi.advanceTimersByTimeAsync(0);

function accept(s: FakeSocket, serverTs = T0) {
  s.open();
  s.deliver(FrameType.AUTH_OK, authOk(true, '', serverTs));
}

/** Answers the newest command of `type` on `s`. */
function ack(s: FakeSocket, type: string, a: Parameters<typeof ackPayload>[1] = {}) {
  const cmd = cmdsOf(s).filter((c) => c.type === type).at(-1);
  if (!cmd) throw new Error('no ' + type + ' command sent');
  s.deliver(FrameType.ACK, ackPayload(cmd.reqId, a));
}

/** A client whose first connection is ready. */
async function connected() {
  const made = make();
  const first = made.client.getNodeInfo();
  const s = made.gw.last();
  accept(s);
  await tick();
  ack(s, 'get_node_info', { data: {} });
  await first;
  return { ...made, s };
}

/** Settles into a record so a test can look at a promise without awaiting it. */
function watch<T>(p: Promise<T>) {
  const state: { done: boolean; value?: T; error?: any } = { done: false };
  p.then(
    (value) => Object.assign(state, { done: true, value }),
    (error) => Object.assign(state, { done: true, error }),
  );
  return state;
}

describe('construction', () => {
  it.each([
    ['no credential', null, 'gateway 节点缺少终端凭据'],
    ['an empty token', { auth: '' }, 'gateway 节点缺少已签名令牌（auth）'],
    ['an empty scope', { scope: [] }, 'gateway 凭据缺少授权范围（scope）'],
  ])('fails at once with %s', (_name, gateway, message) => {
    expect(() => createGatewayNodeClient(options(gateway))).toThrow(message);
  });

  it('opens nothing until a command or subscription needs the connection', () => {
    const { client, gw } = make();
    expect(gw.sockets).toHaveLength(0);
    client.subscribeNotify(() => {});
    expect(gw.sockets.map((s) => s.url)).toEqual([URL_]);
  });
});

describe('handshake and commands', () => {
  it('a command waits for the handshake and travels with the clock offset learnt from it', async () => {
    const { client, gw } = make();
    const read = client.readFile('p1', 'a.txt');
    const s = gw.last();
    s.open();
    expect(s.summary()).toEqual([['AUTH', 'cred-n1']]);
    s.deliver(FrameType.AUTH_OK, authOk(true, '', T0 + 5_000));
    await tick();

    expect(s.sent.map((f) => f.type)).toEqual([FrameType.AUTH, FrameType.SUBSCRIBE, FrameType.CMD]);
    expect(readSubscribe(s.sent[1].payload)).toEqual({ nodeIds: ['n1'], noDetail: false });
    const [cmd] = cmdsOf(s);
    expect(cmd).toMatchObject({ t: T0 + 5_000, type: 'read_file', nodeId: 'n1', projectId: 'p1', sessionId: '', payload: { path: 'a.txt' }, timeoutMs: 0 });
    expect(cmd.reqId).toMatch(/^req-[0-9a-z]{1,8}$/);
    expect(cmd.nonce).toBe(cmd.reqId);
    expect(cmd.clientId).toMatch(/^term-[0-9a-z]{6}$/);
    expect(client.__diagnostics()).toMatchObject({ ready: true, clockOffsetMs: 5_000, pending: 1 });

    s.deliver(FrameType.ACK, ackPayload('req-unknown', { data: { wrong: true } }));
    ack(s, 'read_file', { data: { content: 'x' } });
    await expect(read).resolves.toEqual({ content: 'x' });

    // No data is no answer; data that is not JSON is an empty object.
    const nothing = client.renameSession('p1', 's1', 'n');
    await tick();
    ack(s, 'rename_session');
    await expect(nothing).resolves.toBeUndefined();
    const odd = client.getConfig('p1');
    await tick();
    ack(s, 'get_config', { data: '{not json' });
    await expect(odd).resolves.toEqual({});
  });

  it('gives up waiting for the handshake after 10 s', async () => {
    const { client, gw } = make();
    const call = watch(client.getNodeInfo());
    gw.last().open();
    await vi.advanceTimersByTimeAsync(9_999);
    expect(call.done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(call.error?.message).toBe('等待网关连接就绪超时');
  });

  it.each([
    ['list_projects', (c: GatewayNodeClient) => c.listProjects(), 0, 15_000],
    ['delete_project', (c: GatewayNodeClient) => c.deleteProject('p1'), 60_000, 65_000],
    ['get_events', (c: GatewayNodeClient) => c.getEvents('p1', 's1'), 30_000, 35_000],
    ['get_state', (c: GatewayNodeClient) => c.getState('p1', 's1'), 20_000, 25_000],
    ['git_commit_message', (c: GatewayNodeClient) => c.gitCommitMessage('p1'), 90_000, 95_000],
  ])('%s without an answer fails locally after its limit', async (type, call, own, limit) => {
    const { client, s } = await connected();
    const p = watch(call(client));
    await tick();
    expect(cmdsOf(s).at(-1)).toMatchObject({ type, timeoutMs: own });
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect(p.done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(p.error?.message).toBe(`指令超时（${type}，${limit}ms）`);
  });

  it.each([
    ['时间戳越界', '时间戳越界', 'clock_skew'],
    ['请检查本机的系统时钟', '请检查本机的系统时钟', 'clock_skew'],
    ['gateway: Clock \t SKEW too large', 'gateway: Clock \t SKEW too large', 'clock_skew'],
    ['文件不存在', '文件不存在', undefined],
    ['', '指令失败（read_file）', 'command_failed'],
  ])('an ACK refusing with %j fails with that text and code', async (error, message, code) => {
    const { client, s } = await connected();
    const p = client.readFile('p1', 'x');
    await tick();
    ack(s, 'read_file', { ok: false, error });
    const e = await p.catch((err: unknown) => err);
    expect(e).toBeInstanceOf(GatewayCommandError);
    expect(e).toMatchObject({ message, code, command: 'read_file' });
  });

  it('builds the state of a chat created over the gateway from its id', async () => {
    const { client, s } = await connected();
    const p = client.createSession('p1');
    await tick();
    expect(cmdsOf(s).at(-1)).toMatchObject({ type: 'create_session', projectId: 'p1', payload: {} });
    ack(s, 'create_session', { data: { sessionId: 's9' } });
    expect(await p).toEqual({
      sessionId: 's9',
      tenantId: 'p1',
      model: '',
      messages: [],
      compaction: null,
      status: 'idle',
      approvals: [],
      questions: [],
      sessionAllowTools: [],
      sessionAllowCommands: [],
      savedAt: new Date(T0).toISOString(),
    });
  });
});

describe('operations as commands', () => {
  type Call = (c: GatewayNodeClient) => Promise<unknown>;
  // [command, call, project, chat, payload, own time-out]
  const ROWS: Array<[string, Call, string, string, unknown, number]> = [
    ['get_usage_summary', (c) => c.usageSummary({ from: '2025-01-01', to: '', groupBy: null }), '', '', { from: '2025-01-01', to: '', groupBy: null }, 0],
    ['self_update', (c) => c.selfUpdateCheck('p1'), '', '', { action: 'check' }, 0],
    ['self_update', (c) => c.selfUpdateInstall('p1', true), 'p1', '', { action: 'install', force: true }, 0],
    ['get_session_states', (c) => c.listSessionStates(), '', '', {}, 0],
    ['delete_project', (c) => c.deleteProject('p 1/x'), 'p 1/x', '', {}, 60_000],
    ['update_config', (c) => c.renameProject('p1', 'New'), 'p1', '', { name: 'New' }, 0],
    ['search_dirs', (c) => c.searchDir('/tmp', 'a', 0), '', '', { path: '/tmp', query: 'a' }, 0],
    ['search_content', (c) => c.searchContent('p1', 'x', { regex: true }), 'p1', '', { query: 'x', regex: true }, 0],
    ['delete_files', (c) => c.deleteFiles('p1', ['a']), 'p1', '', { paths: ['a'] }, 60_000],
    ['copy_paths', (c) => c.copyFiles('p1', ['a'], 'd'), 'p1', '', { paths: ['a'], dest: 'd' }, 60_000],
    ['zip_download', (c) => c.zipDownload('p1', ['a']), 'p1', '', { paths: ['a'], maxBytes: 2_621_440 }, 0],
    ['run_command', (c) => c.runCommand('p1', 'ls', 0), 'p1', '', { command: 'ls' }, 0],
    ['terminal_create', (c) => c.createTerminal('p1'), 'p1', '', {}, 0],
    ['terminal_history', (c) => c.terminalHistory('p1', 't/1', { limit: 50 }), 'p1', '', { terminalId: 't/1', limit: 50 }, 0],
    ['git_diff', (c) => c.gitDiff('p1'), 'p1', '', { path: '', staged: false, repo: '' }, 0],
    ['git_log', (c) => c.gitLog('p1', 'src', 0, 'sub'), 'p1', '', { path: 'src', repo: 'sub' }, 0],
    ['git_stage', (c) => c.gitStage('p1'), 'p1', '', { paths: [], repo: '' }, 0],
    ['git_checkout', (c) => c.gitCheckout('p1', 'dev'), 'p1', '', { branch: 'dev', create: false, repo: '' }, 0],
    ['git_commit_message', (c) => c.gitCommitMessage('p1', undefined, 'en'), 'p1', '', { repo: '', lang: 'en' }, 90_000],
    ['get_state', (c) => c.listApprovals('p1', 's1'), 'p1', 's1', {}, 0],
    ['delete_session', (c) => c.deleteSession('p1', 's1'), 'p1', 's1', {}, 60_000],
    ['submit_turn', (c) => c.submitTurn('p1', 's1', 'hi', []), 'p1', 's1', { input: 'hi' }, 0],
    ['approval_answer', (c) => c.answerApproval('p1', 's1', 'a/1', 'once'), 'p1', 's1', { approvalId: 'a/1', decision: 'once' }, 0],
    ['get_events', (c) => c.getEvents('p1', 's1', { since: 0, detail: true }), 'p1', 's1', { since: 0 }, 30_000],
    ['get_events', (c) => c.getEvents('p1', 's1', { before: 9, detail: false }), 'p1', 's1', { before: 9, detail: false }, 30_000],
    ['get_session_turn_reply', (c) => c.getSessionTurnReply('p1', 's1', 12), 'p1', 's1', { startSeq: 12 }, 0],
    ['restore_session_change', (c) => c.restoreSessionChange('p1', 's1', 3), 'p1', 's1', { turn: 3 }, 0],
  ];

  it.each(ROWS)('%s', async (type, call, projectId, sessionId, payload, timeoutMs) => {
    const { client, s } = await connected();
    void call(client).catch(() => {});
    await tick();
    expect(cmdsOf(s).at(-1)).toMatchObject({ type, projectId, sessionId, payload, timeoutMs });
  });

  it.each([
    ['listShellTasks', (c: GatewayNodeClient) => c.listShellTasks('p1'), { tasks: [{ id: 1 }] }, [{ id: 1 }]],
    ['listTerminals without terminals', (c: GatewayNodeClient) => c.listTerminals('p1'), {}, []],
    ['unsteer', (c: GatewayNodeClient) => c.unsteer('p1', 's1', 0), { pendingSteers: ['x'] }, ['x']],
    [
      'listApprovals',
      (c: GatewayNodeClient) => c.listApprovals('p1', 's1'),
      { approvals: [{ id: 'a', status: 'pending' }, { id: 'b', status: 'answered' }] },
      [{ id: 'a', status: 'pending' }],
    ],
    ['getSessionChanges', (c: GatewayNodeClient) => c.getSessionChanges('p1', 's1'), { enabled: 1, turns: 'x' }, { enabled: false, mode: 'off', reason: '', turns: [] }],
    ['getEvents', (c: GatewayNodeClient) => c.getEvents('p1', 's1'), { events: [{ seq: 4 }, { seq: 6 }] }, { events: [{ seq: 4 }, { seq: 6 }], latestSeq: 6, earliestSeq: 4, hasMore: false }],
  ])('%s shapes the answer as over HTTP', async (_name, call, data, expected) => {
    const { client, s } = await connected();
    const p = call(client);
    await tick();
    s.deliver(FrameType.ACK, ackPayload(cmdsOf(s).at(-1)!.reqId, { data }));
    expect(await p).toEqual(expected);
  });
});

describe('losing the connection', () => {
  it('fails commands in flight, tells subscribers "closed" and reconnects on a doubling back-off', async () => {
    const { client, gw, s } = await connected();
    const closed = vi.fn();
    client.streamEvents('p1', 's1', () => {}, closed);
    const call = watch(client.listSessions('p1'));
    await tick();
    s.serverClose(1006);
    await tick();
    expect(call.error?.message).toBe('网关连接已断开（code=1006）');
    expect(closed).toHaveBeenCalledWith('closed');
    expect(warn).toHaveBeenCalledWith('[gateway] 与网关的连接断开（code=1006），将重连');

    await vi.advanceTimersByTimeAsync(999);
    expect(gw.sockets).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(250);
    expect(gw.sockets).toHaveLength(2);
    gw.last().serverClose(1006); // never got through: the next wait doubles
    await vi.advanceTimersByTimeAsync(1_999);
    expect(gw.sockets).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(250);
    expect(gw.sockets).toHaveLength(3);
  });

  it('a refused credential is final: "auth" to subscribers, later commands fail at once, nothing reconnects', async () => {
    const { client, gw } = make();
    const closed = vi.fn();
    client.streamEvents('p1', 's1', () => {}, closed);
    const waiting = watch(client.getNodeInfo());
    const s = gw.last();
    s.open();
    s.deliver(FrameType.AUTH_OK, authOk(false, '凭据已过期'));
    expect(closed).toHaveBeenCalledWith('auth');
    expect(s.closed).toBe(true);
    s.serverClose(4001);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(waiting.error?.message).toBe('等待网关连接就绪超时');
    await expect(client.listProjects()).rejects.toThrow('网关凭据已失效，请重新打开该节点');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(gw.sockets).toHaveLength(1);
  });

  it('after five refusals a forced subscription connects at once, and its history arrives within the wait for readiness', async () => {
    const { client, gw } = make();
    const refuse = () => {
      const s = gw.last();
      s.open();
      s.deliver(FrameType.AUTH_OK, authOk(false, '凭据已过期'));
      s.serverClose(4001);
    };
    let stop = client.streamEvents('p1', 's1', () => {}, () => {});
    refuse();
    // The user presses retry a few seconds after each refusal.
    for (let i = 0; i < 4; i++) {
      await vi.advanceTimersByTimeAsync(3_000);
      stop();
      stop = client.streamEvents('p1', 's1', () => {}, () => {}, { force: true });
      expect(gw.sockets).toHaveLength(i + 2);
      refuse();
    }
    await vi.advanceTimersByTimeAsync(3_000);
    stop();
    const events: SessionEvent[] = [];
    const backfillError = vi.fn();
    client.streamEvents('p1', 's1', (e) => events.push(e), () => {}, { force: true, onBackfillError: backfillError });
    expect(gw.sockets).toHaveLength(6);
    accept(gw.last());
    await tick();
    ack(gw.last(), 'get_events', { data: { events: [{ seq: 1, ts: 'x', type: 'user_message', data: {} }] } });
    await tick();
    expect(events.map((e) => e.seq)).toEqual([1]);
    expect(backfillError).not.toHaveBeenCalled();
  });

  it('a page that forces a subscription on every refusal asks the gateway at most once a second', async () => {
    const { client, gw } = make();
    let stop = () => {};
    const follow = () => {
      stop();
      stop = client.streamEvents('p1', 's1', () => {}, (reason?: string) => reason === 'auth' && follow(), { force: true });
    };
    follow();
    let handled = 0;
    for (let t = 0; t < 10_000; t += 50) {
      while (handled < gw.sockets.length && handled < 50) {
        const s = gw.sockets[handled++];
        s.open();
        s.deliver(FrameType.AUTH_OK, authOk(false, '凭据已过期'));
        s.serverClose(4001);
      }
      await vi.advanceTimersByTimeAsync(50);
    }
    // At once, then once a second: ten or eleven attempts in 10 s, not hundreds.
    expect(gw.sockets.length).toBeGreaterThanOrEqual(10);
    expect(gw.sockets.length).toBeLessThanOrEqual(11);

    // An accepted handshake ends the wait: the next refusal-free connect goes at once.
    await vi.advanceTimersByTimeAsync(1_000);
    accept(gw.last());
    expect(client.__diagnostics().ready).toBe(true);
  });

  it('dispose fails what is in flight, closes the socket and refuses every later call', async () => {
    const { client, gw, s } = await connected();
    const inFlight = client.getNodeLlm();
    await tick();
    client.dispose();
    await expect(inFlight).rejects.toThrow('客户端已关闭');
    expect(s.closed).toBe(true);
    await expect(client.getNodeInfo()).rejects.toThrow('网关连接已关闭');
    await vi.advanceTimersByTimeAsync(30_000);
    expect(gw.sockets).toHaveLength(1);
    expect(client.__diagnostics()).toMatchObject({ closed: true, ready: false });
  });
});

describe('chat events', () => {
  it('EVENT frames in each form reach exactly the subscribers they concern, split or packed on the wire', async () => {
    const { client, s } = await connected();
    const got: Record<string, SessionEvent[]> = { a: [], b: [], c: [] };
    client.streamEvents('p1', 's1', (e) => got.a.push(e));
    client.streamEvents('p1', '', (e) => got.b.push(e));
    client.streamEvents('', 's2', (e) => got.c.push(e));
    await tick();
    for (const cmd of cmdsOf(s).filter((c) => c.type === 'get_events')) s.deliver(FrameType.ACK, ackPayload(cmd.reqId, { data: { events: [] } }));
    await tick();

    const batch = eventPayload({
      seq: 7,
      ts: T0,
      type: 'batch',
      projectId: 'p1',
      sessionId: 's1',
      data: { vyBatch: [{ seq: 5, type: 'turn_start', ts: '2025-05-03T09:00:00.000Z', data: { input: 'hi' } }, { seq: 6, type: 'x', sessionId: 's2' }] },
    });
    const bare = eventPayload({ seq: 9, ts: T0 + 1_000, type: 'tool_started', projectId: 'p1', sessionId: 's1', data: { name: 'ls' } });
    const both = [encodeFrame({ type: FrameType.EVENT, seq: 0, payload: batch }), encodeFrame({ type: FrameType.EVENT, seq: 0, payload: bare })];
    s.deliverRaw(new Uint8Array([...both[0], ...both[1]]));
    const record = encodeFrame({ type: FrameType.EVENT, seq: 0, payload: eventPayload({ seq: 10, sessionId: 's2', data: { type: 'turn_end', seq: 10, data: { status: 'completed' } } }) });
    s.deliverRaw(record.subarray(0, 7));
    expect(got.c.map((e) => e.seq)).toEqual([6]);
    s.deliverRaw(record.subarray(7));

    expect(got.a).toEqual([
      { seq: 5, ts: '2025-05-03T09:00:00.000Z', type: 'turn_start', data: { input: 'hi' } },
      { seq: 9, ts: new Date(T0 + 1_000).toISOString(), type: 'tool_started', data: { name: 'ls' } },
    ]);
    expect(got.b.map((e) => e.seq)).toEqual([5, 6, 9, 10]);
    expect(got.c.map((e) => [e.seq, e.type, e.data])).toEqual([
      [6, 'x', {}],
      [10, 'turn_end', { status: 'completed' }],
    ]);
  });

  it('while the backfill runs, live events wait in a buffer that keeps the newest 2,000', async () => {
    const { client, s } = await connected();
    const seen: number[] = [];
    client.streamEvents('p1', 's1', (e) => seen.push(e.seq), undefined, { since: 100 });
    await tick();
    expect(cmdsOf(s).at(-1)).toMatchObject({ type: 'get_events', projectId: 'p1', sessionId: 's1', payload: { since: 100 }, timeoutMs: 30_000 });
    for (let seq = 101; seq <= 2_600; seq++) s.deliver(FrameType.EVENT, eventPayload({ seq, type: 'assistant_delta', sessionId: 's1' }));
    expect(seen).toEqual([]);
    ack(s, 'get_events', { data: { events: [{ seq: 3 }, { seq: 1 }, { seq: 2 }] } });
    await tick();
    expect(seen.slice(0, 4)).toEqual([1, 2, 3, 601]);
    expect(seen).toHaveLength(3 + 2_000);
    expect(seen.at(-1)).toBe(2_600);
  });

  it('a failed backfill is reported and the buffered events still arrive', async () => {
    const { client, s } = await connected();
    const seen: number[] = [];
    const onBackfillError = vi.fn();
    client.streamEvents('p1', 's1', (e) => seen.push(e.seq), undefined, { onBackfillError, detail: false });
    await tick();
    expect(cmdsOf(s).at(-1)?.payload).toEqual({ since: 0, detail: false });
    s.deliver(FrameType.EVENT, eventPayload({ seq: 4, type: 'x', sessionId: 's1' }));
    ack(s, 'get_events', { ok: false, error: 'boom' });
    await tick();
    expect(warn).toHaveBeenCalledWith('[gateway] 会话历史回填失败: boom');
    expect(onBackfillError).toHaveBeenCalledWith(expect.objectContaining({ message: 'boom' }));
    expect(seen).toEqual([4]);
  });

  it('asks for reduced events only when every subscriber does', async () => {
    const { client, gw } = make();
    client.streamEvents('p1', 's1', () => {}, undefined, { detail: false });
    accept(gw.last());
    const subscribes = () => sentOf(gw.last(), FrameType.SUBSCRIBE).map((f) => readSubscribe(f.payload).noDetail);
    expect(subscribes()).toEqual([true]);
    client.streamEvents('p1', 's2', () => {});
    expect(subscribes()).toEqual([true, false]);
  });
});

describe('notifications and terminal output', () => {
  it('NOTIFY unwraps a nested data member; TERMINAL becomes a Base64 record; a failing listener harms no other', async () => {
    const { client, s } = await connected();
    const notes: NodeNotification[] = [];
    const records: TerminalRecord[] = [];
    client.subscribeNotify((n) => notes.push(n));
    client.streamTerminals('p1', () => {
      throw new Error('view broke');
    });
    client.streamTerminals('p1', (r) => records.push(r));
    const notify = (kind: string, projectId: string, data: unknown) =>
      new WireWriter().uint64Field(1, 3).uint64Field(2, T0).stringField(3, kind).stringField(4, projectId).stringField(5, 's1').bytesField(6, utf8Encode(JSON.stringify(data))).finish();
    s.deliver(FrameType.NOTIFY, notify('session_status', '', { data: { status: 'running' } }));
    s.deliver(FrameType.NOTIFY, notify('error', 'p1', { error: 'x', data: [1] }));
    expect(notes).toEqual([
      { kind: 'session_status', sessionId: 's1', ts: new Date(T0).toISOString(), data: { status: 'running' } },
      { kind: 'error', sessionId: 's1', ts: new Date(T0).toISOString(), data: { error: 'x', data: [1] }, projectId: 'p1' },
    ]);

    s.deliver(FrameType.TERMINAL, terminalPayload({ terminalId: 't1', data: utf8Encode('hi'), seq: 3 }));
    s.deliver(FrameType.TERMINAL, terminalPayload({ kind: 'data', data: utf8Encode('nobody') }));
    s.deliver(FrameType.TERMINAL, terminalPayload({ terminalId: 't1', kind: 'exited' }));
    expect(records).toEqual([
      { terminalId: 't1', kind: 'data', seq: 3, ts: new Date(T0).toISOString(), data: 'aGk=' },
      { terminalId: 't1', kind: 'exited', seq: 0, ts: new Date(T0).toISOString(), data: '' },
    ]);
  });

  it('an undecodable frame is reported and costs the rest of its message only', async () => {
    const { client, s } = await connected();
    const notes: NodeNotification[] = [];
    client.subscribeNotify((n) => notes.push(n));
    const good = encodeFrame({ type: FrameType.NOTIFY, seq: 0, payload: new WireWriter().stringField(3, 'ok').finish() });
    s.deliverRaw(new Uint8Array([0x56, 0x58, 0x11, 0, 0, ...good]));
    expect(warn).toHaveBeenCalledWith(expect.stringMatching(/^\[gateway\] 收到无法解码的帧: /));
    s.deliverRaw(good);
    expect(notes.map((n) => n.kind)).toEqual(['ok']);
  });
});

describe('terminal traffic', () => {
  it('input typed while disconnected waits (32 at most) and goes out in order right after the subscription', async () => {
    const { client, gw } = make();
    const results = await Promise.allSettled(Array.from({ length: 40 }, (_, i) => client.writeTerminal('p1', 't1', 'k' + i)));
    // Input beyond the queue is refused, never the start of what was typed.
    expect(results.slice(0, 32).every((r) => r.status === 'fulfilled')).toBe(true);
    expect(results.slice(32).every((r) => r.status === 'rejected')).toBe(true);
    expect(client.__diagnostics().pendingTerminal).toBe(32);
    const s = gw.last();
    accept(s);
    expect(s.sent.slice(0, 2).map((f) => f.type)).toEqual([FrameType.AUTH, FrameType.SUBSCRIBE]);
    const inputs = sentOf(s, FrameType.TERMINAL).map((f) => readTerminal(f.payload));
    expect(inputs.map((t) => t.data)).toEqual(Array.from({ length: 32 }, (_, i) => 'k' + i));
    expect(inputs[0]).toEqual({ nodeId: 'n1', terminalId: 't1', kind: 'input', data: 'k0', channel: 0, session: '' });
    expect(client.__diagnostics().pendingTerminal).toBe(0);
  });

  it('ten resizes within 100 ms send the first size at once and the last one 120 ms later', async () => {
    const { client, s } = await connected();
    for (let i = 0; i < 10; i++) {
      await client.resizeTerminal('p1', 't1', 80 + i, 24 + i);
      await vi.advanceTimersByTimeAsync(10);
    }
    await vi.advanceTimersByTimeAsync(120);
    const sizes = sentOf(s, FrameType.TERMINAL).map((f) => readTerminal(f.payload));
    expect(sizes.map((t) => [t.kind, JSON.parse(t.data)])).toEqual([
      ['resize', { cols: 80, rows: 24 }],
      ['resize', { cols: 89, rows: 33 }],
    ]);
  });

  it('resizes queued while disconnected leave one per terminal, carrying its latest size', async () => {
    const { client, gw } = make();
    await client.resizeTerminal('p1', 't1', 80, 24);
    await client.writeTerminal('p1', 't1', 'a');
    await client.resizeTerminal('p1', 't1', 100, 30);
    await client.resizeTerminal('p1', 't2', 50, 10);
    await vi.advanceTimersByTimeAsync(120);
    const s = gw.last();
    accept(s);
    const out = sentOf(s, FrameType.TERMINAL).map((f) => readTerminal(f.payload));
    expect(out.map((t) => [t.terminalId, t.kind, t.data])).toEqual([
      ['t1', 'input', 'a'],
      ['t2', 'resize', '{"cols":50,"rows":10}'],
      // Queued last, by the throttle's second send.
      ['t1', 'resize', '{"cols":100,"rows":30}'],
    ]);
  });
});

describe('subscriptions and the connection', () => {
  it('closes 5 s after the last subscriber left unless someone comes back; the next call connects anew', async () => {
    const { client, gw, s } = await connected();
    let stop = client.subscribeNotify(() => {});
    stop();
    await vi.advanceTimersByTimeAsync(4_000);
    stop = client.subscribeNotify(() => {});
    await vi.advanceTimersByTimeAsync(5_000);
    expect(s.closed).toBe(false);
    stop();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(s.closed).toBe(true);
    expect(client.__diagnostics().ready).toBe(false);
    void client.getNodeInfo().catch(() => {});
    expect(gw.sockets).toHaveLength(2);
  });

  it('the idle close waits for a command still on its way', async () => {
    const { client, s } = await connected();
    client.subscribeNotify(() => {})();
    await vi.advanceTimersByTimeAsync(4_000);
    const slow = client.getNodeHost('p1');
    await vi.advanceTimersByTimeAsync(2_000);
    expect(s.closed).toBe(false);
    ack(s, 'get_node_host', { data: { hostname: 'h' } });
    await expect(slow).resolves.toEqual({ hostname: 'h' });
    await vi.advanceTimersByTimeAsync(5_000);
    expect(s.closed).toBe(true);
  });

  it.each([
    ['forced', { force: true }, 0],
    ['stale', {}, 20_001],
  ])('a %s subscription replaces the connection and tells the earlier subscribers', async (_name, opts, silence) => {
    const { client, gw, s } = await connected();
    const earlier = vi.fn();
    client.streamEvents('p1', 's1', () => {}, earlier);
    await vi.advanceTimersByTimeAsync(silence);
    const inFlight = watch(client.listSessions('p1'));
    await tick();
    client.streamEvents('p1', 's2', () => {}, undefined, opts);
    await tick();
    expect(s.closed).toBe(true);
    expect(earlier).toHaveBeenCalledTimes(1);
    expect(earlier.mock.calls[0]).toEqual([]);
    expect(inFlight.error?.message).toBe('网关连接已关闭');
    expect(gw.sockets).toHaveLength(2);
  });
});

describe('file links', () => {
  it.each([
    ['wss://gw.example:8443/gateway?x=1#f', 'https://gw.example:8443'],
    ['ws://127.0.0.1:9000/gateway/', 'http://127.0.0.1:9000'],
    ['wss://gw.example/', 'https://gw.example'],
    ['https://gw.example/gateway', null],
    ['not a url', null],
  ])('the HTTP base of %s is %s', (url, base) => {
    expect(gatewayHttpBase(url)).toBe(base);
  });

  it('answers the gateway link of a ticket, or null when the node gives none', async () => {
    const { client, s } = await connected();
    const link = client.fileStreamUrl('p1', 'docs/a b.pdf');
    await tick();
    expect(cmdsOf(s).at(-1)).toMatchObject({ type: 'file_ticket', projectId: 'p1', payload: { path: 'docs/a b.pdf', origin: location.origin } });
    ack(s, 'file_ticket', { data: { ticket: 't/1+2', mime: 'application/pdf', size: '12', expires: 99, etag: 'e' } });
    expect(await link).toEqual({ url: 'https://gw.test:8443/f?t=t%2F1%2B2', mime: 'application/pdf', size: 12, expires: 99, etag: 'e', via: 'gateway' });

    const none = client.fileStreamUrl('p1', 'x.bin');
    await tick();
    ack(s, 'file_ticket', { data: {} });
    expect(await none).toBeNull();
    expect(warn).toHaveBeenCalledWith('[fleet] x.bin 节点未返回文件票据，回退整文件下载');
  });

  it('tries the peer-to-peer download first, with signalling over the connection; any failure falls back', async () => {
    const { client, s } = await connected();
    const signals: unknown[] = [];
    let result: 'url' | 'throw' = 'url';
    const attempt = vi.fn<PeerFileAttempt>(async (ctx, req) => {
      const off = ctx.onSignal('p2p_1', (kind, data) => signals.push([kind, data]));
      ctx.sendSignal('p2p_1', 'p2p_sdp', { sdp: 'o', type: 'offer', ticket: req.ticket });
      await vi.advanceTimersByTimeAsync(0);
      s.deliver(FrameType.TERMINAL, terminalPayload({ kind: 'p2p_sdp', channel: 2, session: 'p2p_1', data: utf8Encode('{"sdp":"a","type":"answer"}') }));
      off();
      if (result === 'throw') throw new Error('no peer');
      return 'blob:file';
    });
    registerPeerFileAttempt(attempt);
    const answer = (via: 'url' | 'throw', direct?: boolean) => {
      result = via;
      const p = client.fileStreamUrl('p1', 'big.bin', { direct });
      return tick().then(() => {
        ack(s, 'file_ticket', { data: { ticket: 'tk', size: 5_000_000 } });
        return p;
      });
    };

    expect(await answer('url')).toMatchObject({ url: 'blob:file', via: 'p2p', size: 5_000_000 });
    expect(attempt).toHaveBeenCalledWith(expect.objectContaining({ nodeId: 'n1', httpBase: 'https://gw.test:8443' }), {
      projectId: 'p1',
      path: 'big.bin',
      ticket: 'tk',
      size: 5_000_000,
      mime: 'application/octet-stream',
    });
    const offer = sentOf(s, FrameType.TERMINAL).map((f) => readTerminal(f.payload)).at(-1);
    expect(offer).toMatchObject({ terminalId: '', kind: 'p2p_sdp', channel: 2, session: 'p2p_1' });
    expect(JSON.parse(offer!.data)).toEqual({ sdp: 'o', type: 'offer', ticket: 'tk' });
    expect(signals).toEqual([['p2p_sdp', { sdp: 'a', type: 'answer' }]]);

    expect(await answer('throw')).toMatchObject({ url: 'https://gw.test:8443/f?t=tk', via: 'gateway' });
    expect(attempt).toHaveBeenCalledTimes(2);
    expect(await answer('url', true)).toMatchObject({ via: 'gateway' });
    expect(attempt).toHaveBeenCalledTimes(2);
  });

  it('a gateway URL without an HTTP counterpart gives null without asking the node', async () => {
    const gw = fakeSocketFactory();
    const client = createGatewayNodeClient(options({ url: 'tcp://gw.test/x', socketFactory: gw.factory }));
    expect(await client.fileStreamUrl('p1', 'a.txt')).toBeNull();
    expect(warn).toHaveBeenCalledWith('[fleet] a.txt 无法从网关地址推导 HTTP 基址（tcp://gw.test/x），回退整文件下载');
    expect(gw.sockets).toHaveLength(0);
  });
});
