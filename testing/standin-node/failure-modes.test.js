import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startStandinNode } from './index.js';
import { supervisorGet, waitFor } from './check-helpers.js';

// Each knob, seen through the supervisor's own kind of request.
test('health and fleet knobs as the supervisor sees them', async () => {
  const cases = [
    { env: {}, status: 200, body: { status: 'ok' } },
    { env: { VYSTANDIN_HEALTH: 'fail' }, status: 503, body: { status: 'unavailable' } },
    { env: { VYSTANDIN_HEALTH: 'wrong' }, status: 200, body: { status: 'OK' } },
    { env: { VYSTANDIN_HEALTH: 'text' }, status: 200, text: 'ok' },
    { env: { VYSTANDIN_FLEET: 'deny' }, status: 200, body: { status: 'ok' }, fleetStatus: 401 },
    { env: { VYSTANDIN_CHUNKED: '1' }, status: 200, body: { status: 'ok' }, chunked: true },
    { env: { VYSTANDIN_LINKED_NODE_ID: 'n_desk' }, status: 200, body: { status: 'ok' }, linkedAs: 'n_desk' },
  ];
  for (const c of cases) {
    const node = await startStandinNode({ env: c.env, waitHealthy: false });
    try {
      const health = await waitFor(() => supervisorGet(node.port, '/healthz').catch(() => null), { what: 'listening' });
      const label = JSON.stringify(c.env);
      assert.equal(health.status, c.status, label);
      if (c.chunked) {
        assert.match(health.head, /transfer-encoding: chunked/i, label);
        assert.ok(health.body.endsWith('0\r\n\r\n'), label);
      } else if (c.text) {
        assert.equal(health.body, c.text, label);
      } else {
        assert.match(health.head, /content-length: \d+/i, label);
        assert.deepEqual(JSON.parse(health.body), c.body, label);
      }
      const fleet = await supervisorGet(node.port, '/api/v1/fleet/status', node.adminKey);
      assert.equal(fleet.status, c.fleetStatus ?? 200, label);
      if (fleet.status === 200 && !c.chunked) {
        const { linked, nodeId } = JSON.parse(fleet.body).data;
        assert.deepEqual({ linked, nodeId }, c.linkedAs ? { linked: true, nodeId: c.linkedAs } : { linked: false, nodeId: '' }, label);
      }
    } finally {
      await node.stop();
    }
  }
});

test('file and version knobs', async () => {
  const node = await startStandinNode({
    env: { VYSTANDIN_NO_TENANT: '1', VYSTANDIN_NO_PORT_FILE: '1', VYSTANDIN_VERSION: '0.3.9' },
  });
  try {
    assert.equal(fs.existsSync(path.join(node.dataDir, 'tenants')), false);
    assert.equal(fs.existsSync(path.join(node.dataDir, 'server-port')), false);
    const info = await supervisorGet(node.port, '/api/v1/node/info', node.adminKey);
    assert.equal(JSON.parse(info.body).data.version, '0.3.9');
  } finally {
    await node.stop();
  }
});

test('late listening and late key files', async () => {
  const started = Date.now();
  const node = await startStandinNode({
    env: { VYSTANDIN_START_DELAY_MS: '600', VYSTANDIN_KEYS_DELAY_MS: '900' }, waitHealthy: false,
  });
  try {
    assert.ok(Date.now() - started >= 550, 'the port is announced only after the delay');
    // When the file was written, not whether it is there yet: a busy machine may look only after 900 ms.
    const admin = path.join(node.dataDir, 'admin.json');
    await waitFor(() => fs.existsSync(admin), { what: 'admin.json' });
    assert.ok(fs.statSync(admin).mtimeMs - started >= 850, 'keys come later still');
  } finally {
    await node.stop();
  }
});

test('dying: at once, or after a while', async () => {
  const atOnce = await startStandinNode({ env: { VYSTANDIN_DIE_AFTER_MS: '0' }, waitHealthy: false });
  assert.equal((await atOnce.exited).code, 3);
  assert.equal(atOnce.port, null, 'it never listened');
  await atOnce.stop();

  // It listens first (its port is announced), then dies; whether a probe catches it alive in between is up
  // to the machine's pace, so none is asked for.
  const later = await startStandinNode({ env: { VYSTANDIN_DIE_AFTER_MS: '400' }, waitHealthy: false });
  assert.ok(later.port > 0, 'it listened before dying');
  assert.equal((await later.exited).code, 3);
  await assert.rejects(supervisorGet(later.port, '/healthz'), /ECONNREFUSED/);
  await later.stop();
});

// A test holds a request for as long as it needs (a transfer in progress), whatever the machine's speed.
test('a held request waits until the faults are cleared, then is answered', async () => {
  const node = await startStandinNode();
  try {
    await node.request('POST', '/__standin/faults', { body: { method: 'GET', path: '/api/v1/node/info', hold: true, times: 1 } });
    let answered = false;
    const held = node.request('GET', '/api/v1/node/info').then((r) => ((answered = true), r));
    // Another request passes meanwhile.
    assert.equal((await node.request('GET', '/api/v1/projects')).status, 200);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(answered, false, 'still held');
    await node.request('DELETE', '/__standin/faults');
    assert.equal((await held).status, 200);
  } finally {
    await node.stop();
  }
});
