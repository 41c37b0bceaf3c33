// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startStandinNode, type StandinNode } from '../../../../testing/standin-node/index.js';
import { createNodeClient } from './createNodeClient';
import type { NodeClient, NodeNotification, SessionEvent } from './types';

// The streams against the stand-in node over real HTTP, with a scripted agent turn.

let node: StandinNode;
let client: NodeClient;

beforeAll(async () => {
  node = await startStandinNode({ env: { VYSTANDIN_AGENT_STEP_MS: '3' } });
  client = createNodeClient({
    descriptor: { id: 'local', label: 'VYAgent Local', mode: 'http', endpoint: node.url!, managed: true, admin: true },
    apiKey: node.adminKey!,
  });
});

afterAll(async () => {
  await node?.stop();
});

async function until<T>(what: string, probe: () => T | undefined | false | Promise<T | undefined | false>, ms = 60_000): Promise<T> {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 20));
  }
}

const openStreams = async () =>
  (await node.request('GET', '/__standin/info')).body.data.streams as Record<string, number>;

describe('streams against the node', () => {
  it('follows two chats through one connection while notifications arrive, then closes after the delay', async () => {
    const P = 'desktop';
    const second = await client.createSession(P);
    const done: SessionEvent[] = [];
    const live: SessionEvent[] = [];
    const notes: NodeNotification[] = [];
    const stopNotes = client.subscribeNotify((n) => notes.push(n));
    const stopDone = client.streamEvents(P, 's_seed_done', (e) => done.push(e));
    const stopLive = client.streamEvents(P, second.sessionId, (e) => live.push(e));

    // The finished chat's history comes in through the backfill.
    await until('backfill', () => done.some((e) => e.type === 'turn_end'));
    await until('one shared connection', async () => (await openStreams()).events === 1);

    await client.submitTurn(P, second.sessionId, 'hello [noask]');
    const approval = await until('approval', async () => (await client.listApprovals(P, second.sessionId))[0]);
    await client.answerApproval(P, second.sessionId, approval.id, 'once');
    await until('turn end', () => live.some((e) => e.type === 'turn_end'));

    const types = live.map((e) => e.type);
    expect(types[0]).toBe('turn_start');
    expect(types).toContain('assistant_delta');
    expect(types).toContain('permission_required');
    const sequence = live.map((e) => e.seq);
    expect(sequence).toEqual([...sequence].sort((a, b) => a - b));
    expect(new Set(sequence).size).toBe(sequence.length);
    expect(done.every((e) => e.sessionId === undefined || e.sessionId === 's_seed_done')).toBe(true);

    await until('notifications', () => notes.some((n) => n.kind === 'turn_completed'));
    expect(notes.map((n) => n.kind)).toContain('approval_request');

    stopDone();
    stopLive();
    stopNotes();
    expect((await openStreams()).events).toBe(1); // kept for the close delay
    await until('event stream closed', async () => (await openStreams()).events === 0, 4_000);
    expect((await openStreams()).notifications).toBe(0);
  });

  it('a terminal stream the node cannot serve ends for good', async () => {
    await node.request('POST', '/__standin/config', { body: { terminals: 'unsupported' } });
    let closed = 0;
    client.streamTerminals('desktop', () => {}, () => closed++);
    await until('closed', () => closed === 1);
    await new Promise((r) => setTimeout(r, 1_300));
    expect(closed).toBe(1);
    await node.request('POST', '/__standin/config', { body: { terminals: 'ok' } });
  });
});
