import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { SEED_USERS, startStandinHub, type StandinHub } from '../../../../testing/standin-hub/index.js';
import { createHubRealtime, type HubRealtime, type RealtimeEvent } from './realtime';

// The realtime channel against the stand-in Hub over real HTTP and a real WebSocket (the page's own
// WebSocket, with the default socket factory): the two codecs meet on the wire.

let hub: StandinHub;
let rt: HubRealtime | null = null;
let events: RealtimeEvent[];

beforeAll(async () => {
  hub = await startStandinHub();
});
afterAll(() => hub.stop());
beforeEach(() => {
  hub.reset();
  events = [];
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  rt?.close();
  rt = null;
  vi.restoreAllMocks();
});

async function until(check: () => boolean, what: string, timeoutMs = 60_000) {
  const end = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 20));
  }
}

async function open() {
  rt = createHubRealtime({ baseUrl: hub.url, token: hub.tokenFor(SEED_USERS.alice.id) });
  rt.subscribe((e) => events.push(e));
  await rt.connect();
  await until(() => rt!.connected, 'the gateway to accept');
  await until(() => events.filter((e) => e.kind === 'nodeStatus').length === 3, 'the snapshot');
}

const notifySeqs = () =>
  events.flatMap((e) => (e.kind === 'nodeNotify' ? [(e.notify.payload.data as { n: number }).n] : []));

describe('over the wire', () => {
  it('delivers the snapshot, node notifications and Hub notifications as events', async () => {
    await open();
    const info = events.find((e) => e.kind === 'nodeInfo' && e.info.nodeId === 'n_alice_desk');
    expect(info).toMatchObject({ info: { fleetId: 'f_alice', payload: { label: 'Alice 的台式机' } } });
    expect(rt!.fleets.map((f) => f.id)).toEqual(['f_alice', 'f_alice_lab']);

    hub.pushNodeNotify('n_alice_lab1', { kind: 'session_status', projectId: 'p_ml', sessionId: 's_train', data: { status: 'running' }, ts: Date.UTC(2025, 0, 1) });
    hub.setNodeOnline('n_alice_lab2', true);
    await until(() => events.some((e) => e.kind === 'nodeNotify'), 'the notify');
    expect(events.find((e) => e.kind === 'nodeNotify')).toEqual({
      kind: 'nodeNotify',
      notify: { fleetId: 'f_alice_lab', nodeId: 'n_alice_lab1', payload: { kind: 'session_status', sessionId: 's_train', projectId: 'p_ml', ts: '2025-01-01T00:00:00.000Z', data: { status: 'running' } } },
    });
    await until(() => events.some((e) => e.kind === 'nodeStatus' && e.status.nodeId === 'n_alice_lab2' && e.status.online), 'the status');

    await until(() => hub.requests.some((r) => r.path === '/api/hub/notifications/stream'), 'the stream');
    await new Promise((r) => setTimeout(r, 50));
    hub.pushNotification(SEED_USERS.alice.id, { title: '新消息', body: 'hello' });
    await until(() => events.some((e) => e.kind === 'notification'), 'the notification');
  });

  it('after a dropped connection it resumes from its cursor and emits each notification once', async () => {
    await open();
    for (let n = 1; n <= 3; n++) hub.pushNodeNotify('n_alice_desk', { kind: 'turn_done', data: { n } });
    await until(() => notifySeqs().length === 3, 'three notifies');

    hub.dropGatewayConnections();
    await until(() => !rt!.connected, 'the drop');
    for (let n = 4; n <= 5; n++) hub.pushNodeNotify('n_alice_desk', { kind: 'turn_done', data: { n } });
    await until(() => rt!.connected, 'the reconnect');
    await until(() => notifySeqs().length >= 5, 'the replay');
    await new Promise((r) => setTimeout(r, 100));
    // The gateway replays from the cursor itself (3) on: that one is already known and dropped.
    expect(notifySeqs()).toEqual([1, 2, 3, 4, 5]);
    const resume = hub.gateway.received.filter((f) => f.type === 'RESUME');
    expect(resume.at(-1)).toMatchObject({ since: 3, nodeIds: ['n_alice_desk'] });
  });

  it('a credential that expired while away is refreshed, and the channel comes back', async () => {
    await open();
    const fetchesBefore = hub.requests.filter((r) => r.path === '/api/hub/realtime-credential').length;
    const subscribes = () => hub.gateway.received.filter((f) => f.type === 'SUBSCRIBE').length;
    const subscribesBefore = subscribes();
    hub.expireCredentials();
    hub.dropGatewayConnections();
    await until(() => !rt!.connected, 'the drop');
    await until(() => rt!.connected, 'the reconnect with a fresh credential');
    expect(console.warn).toHaveBeenCalledWith('[gateway-realtime] 网关拒绝连接: 凭据已过期');
    expect(hub.requests.filter((r) => r.path === '/api/hub/realtime-credential').length).toBe(fetchesBefore + 1);
    // The channel counts as connected once the gateway accepts it; a notify reaches it only after the gateway
    // has its new subscription.
    await until(() => subscribes() > subscribesBefore, 'the new subscription');
    hub.pushNodeNotify('n_alice_desk', { kind: 'turn_done', data: { n: 9 } });
    await until(() => notifySeqs().includes(9), 'a notify after the refresh');
  });
});
