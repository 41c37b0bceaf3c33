import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { SEED_USERS, startNodeLink, startStandinHub, type NodeLink, type StandinHub } from '../../../../../testing/standin-hub/index.js';
import { startStandinNode, type StandinNode } from '../../../../../testing/standin-node/index.js';
import { issueTerminalCredential } from '../../hub/fleetApi';
import { createNodeClient } from '../createNodeClient';
import type { NodeNotification, SessionEvent, TerminalRecord } from '../types';
import type { GatewayNodeClient } from './index';
import './index';

// The gateway client against the stand-in Hub's gateway and a stand-in node behind it, over real
// WebSockets on loopback (the page's own WebSocket, through the default socket factory): credential
// from the Hub, handshake, commands, the node's events and notifications, drops and refusals.

const NODE = 'n_alice_desk';
const P = 'desktop';

let node: StandinNode;
let hub: StandinHub;
let link: NodeLink;
const clients: GatewayNodeClient[] = [];

beforeAll(async () => {
  node = await startStandinNode({ env: { VYSTANDIN_AGENT_STEP_MS: '3' } });
  link = await startNodeLink({
    nodeId: NODE,
    nodeUrl: node.url!,
    nodeKey: node.adminKey!,
    publishFile: (ticket, file) => hub.registerFileTicket(ticket, file),
  });
  hub = await startStandinHub({ nodeLinks: { [NODE]: link.url } });
});

afterAll(async () => {
  await link?.close();
  await hub?.stop();
  await node?.stop();
});

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  for (const c of clients.splice(0)) c.dispose();
  hub.reset();
  vi.restoreAllMocks();
});

/** A client built the way the cloud pages build one: a terminal credential from the Hub, then the factory. */
async function openClient(): Promise<GatewayNodeClient> {
  const cred = await issueTerminalCredential(hub.url, hub.tokenFor(SEED_USERS.alice.id), 'f_alice', NODE);
  const client = createNodeClient({
    descriptor: { id: NODE, label: 'Alice 的台式机', mode: 'gateway', endpoint: cred.url, managed: false, admin: false },
    gateway: { url: cred.url, auth: cred.auth, scope: cred.scope, nodeId: NODE },
  }) as GatewayNodeClient;
  clients.push(client);
  return client;
}

async function until<T>(what: string, probe: () => T | undefined | false | Promise<T | undefined | false>, ms = 60_000): Promise<T> {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 20));
  }
}

const commands = (type: string) => link.received.filter((f) => f.frame === 'CMD' && f.type === type);

describe('against the stand-in Hub and node', () => {
  it('carries commands and a whole turn: info, projects, files, a new chat, its events, an approval', async () => {
    const c = await openClient();
    expect(await c.getNodeInfo()).toMatchObject({ tenantId: P, projects: expect.any(Array) });
    expect((await c.listProjects()).map((p: { id: string }) => p.id)).toContain(P);
    await c.writeFile(P, 'gw/note.txt', 'über das Gateway');
    expect(await c.readFile(P, 'gw/note.txt')).toMatchObject({ content: 'über das Gateway' });

    const state = await c.createSession(P);
    expect(state).toMatchObject({ status: 'idle', tenantId: P, model: '', approvals: [] });
    const events: SessionEvent[] = [];
    const notes: NodeNotification[] = [];
    c.subscribeNotify((n) => notes.push(n));
    c.streamEvents(P, state.sessionId, (e) => events.push(e));

    await c.submitTurn(P, state.sessionId, 'hello [noask]');
    const approval = await until('an approval', async () => (await c.listApprovals(P, state.sessionId))[0]);
    await c.answerApproval(P, state.sessionId, approval.id, 'once');
    await until('the end of the turn', () => events.some((e) => e.type === 'turn_end'));

    const types = events.map((e) => e.type);
    expect(types[0]).toBe('turn_start');
    expect(types).toContain('assistant_delta');
    expect(types).toContain('permission_required');
    const seqs = events.map((e) => e.seq);
    expect(seqs).toEqual([...seqs].sort((a, b) => a - b));
    expect(new Set(seqs).size).toBe(seqs.length);
    await until('the completion notice', () => notes.some((n) => n.kind === 'turn_completed' && n.sessionId === state.sessionId));
    expect(notes.some((n) => n.kind === 'approval_request' && n.projectId === P)).toBe(true);

    // The chat's own fields carry the project and the chat; the payload only the arguments.
    expect(commands('submit_turn').at(-1)).toMatchObject({ projectId: P, sessionId: state.sessionId, nodeId: NODE, payload: { input: 'hello [noask]' } });
  });

  it('a dropped connection is resumed from the last event the page saw, so nothing is missed or doubled', async () => {
    const c = await openClient();
    const { sessionId } = await c.createSession(P);
    const seen: number[] = [];
    const reasons: unknown[] = [];
    let lastSeq = 0;
    let stop = () => {};
    // The console's way: accept only newer events; on a lost connection subscribe again from the last one.
    const follow = () => {
      stop = c.streamEvents(
        P,
        sessionId,
        (e) => {
          if (e.seq <= lastSeq) return;
          lastSeq = e.seq;
          seen.push(e.seq);
        },
        (reason?: string) => {
          reasons.push(reason);
          stop();
          follow();
        },
        { since: lastSeq },
      );
    };
    follow();
    // A slow turn: most of it happens after the drop, part of it while the client is away.
    await c.submitTurn(P, sessionId, 'go [plain] [slow]');
    await until('the first events', () => seen.length >= 2);
    hub.dropGatewayConnections();
    await until('the end of the turn', async () => {
      const page = await node.request('GET', `/api/v1/sessions/${sessionId}/events?since=0`);
      const all = page.body.data.events as Array<{ seq: number; type: string }>;
      return all.some((e) => e.type === 'turn_end') && seen.length === all.length && all;
    });
    const all = (await node.request('GET', `/api/v1/sessions/${sessionId}/events?since=0`)).body.data.events as Array<{ seq: number }>;
    expect(seen).toEqual(all.map((e) => e.seq));
    expect(reasons).toEqual(['closed']);
    const backfills = commands('get_events').filter((f) => f.sessionId === sessionId);
    expect(backfills.map((f) => f.payload.since > 0)).toEqual([false, true]);
  });

  it('a credential that expired is refused once and reported; a fresh credential makes a working client', async () => {
    const c = await openClient();
    await c.getNodeInfo();
    const reasons: unknown[] = [];
    c.streamEvents(P, 's_seed_done', () => {}, (reason?: string) => reasons.push(reason));
    hub.expireCredentials();
    hub.dropGatewayConnections();
    await until('the refusal', () => reasons.includes('auth'));
    expect(reasons).toEqual(['closed', 'auth']);
    await expect(c.getNodeInfo()).rejects.toThrow('网关凭据已失效，请重新打开该节点');

    const auths = () => hub.gateway.received.filter((f) => f.type === 'AUTH').length;
    const before = auths();
    await new Promise((r) => setTimeout(r, 1_500));
    expect(auths()).toBe(before);

    const fresh = await openClient();
    expect(await fresh.getNodeInfo()).toMatchObject({ tenantId: P });
  });

  it('command errors carry the node text, and a refused time stamp is a clock error', async () => {
    const c = await openClient();
    const missing = await c.readFile(P, 'no/such/file.txt').catch((e: unknown) => e);
    expect(missing).toMatchObject({ name: 'GatewayCommandError', command: 'read_file', code: undefined });
    expect((missing as Error).message).not.toBe('');

    // The gateway's clock moves on after the handshake: the offset the client learnt no longer fits.
    hub.configure({ clockSkewMs: 600_000 });
    await expect(c.getNodeInfo()).rejects.toMatchObject({ code: 'clock_skew', message: '时间戳越界' });
    // A new handshake learns the new offset, and commands pass again.
    const fresh = await openClient();
    expect(await fresh.getNodeInfo()).toMatchObject({ tenantId: P });
    expect(fresh.__diagnostics().clockOffsetMs).toBeGreaterThan(590_000);
  });

  it.each(['coalesce', 'split'] as const)('works when the gateway %ss its frames', async (framing) => {
    hub.configure({ framing });
    const c = await openClient();
    const [info, sessions] = await Promise.all([c.getNodeInfo(), c.listSessions(P)]);
    expect(info).toMatchObject({ tenantId: P });
    expect(sessions.length).toBeGreaterThan(0);
  });

  it('terminal input goes out as frames and the output comes back; files are served at the gateway link', async () => {
    const c = await openClient();
    const terminal = await c.createTerminal(P, 'gw');
    const output: TerminalRecord[] = [];
    c.streamTerminals(P, (r) => r.terminalId === terminal.id && output.push(r));
    await c.writeTerminal(P, terminal.id, 'echo via-$((6*7))\n');
    await until('the echo', () => output.map((r) => atob(r.data ?? '')).join('').includes('via-42'));
    await c.removeTerminal(P, terminal.id);

    await c.writeFile(P, 'gw/link.txt', 'served by the gateway');
    const link_ = await c.fileStreamUrl(P, 'gw/link.txt', { direct: true });
    expect(link_).toMatchObject({ via: 'gateway', mime: expect.stringMatching(/^text\/plain/), size: 21 });
    expect(link_!.url.startsWith(hub.url + '/f?t=')).toBe(true);
    expect(await (await fetch(link_!.url)).text()).toBe('served by the gateway');
  });
});
