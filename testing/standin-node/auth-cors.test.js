import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStandinNode } from './index.js';

let node;
before(async () => {
  node = await startStandinNode();
});
after(() => node.stop());

test('bearer check: which key reaches which route', async () => {
  const cases = [
    { path: '/healthz', key: null, status: 200 },
    { path: '/api/v1/node/info', key: null, status: 401, code: 'unauthorized' },
    { path: '/api/v1/node/info', key: '', status: 401, code: 'unauthorized' },
    { path: '/api/v1/node/info', key: 'wrong', status: 401, code: 'unauthorized' },
    { path: '/api/v1/node/info', key: 'tenant', status: 200 },
    { path: '/api/v1/node/info', key: 'admin', status: 200 },
    { path: '/api/v1/fleet/status', key: 'tenant', status: 403, code: 'forbidden' },
    { path: '/api/v1/fleet/status', key: 'admin', status: 200 },
    { path: '/api/v1/events/stream', key: 'wrong', status: 401, code: 'unauthorized' },
    { path: '/__standin/info', key: 'tenant', status: 403, code: 'forbidden' },
    { path: '/api/v1/no/such/route', key: 'admin', status: 404, code: 'not_found' },
  ];
  for (const c of cases) {
    const key = c.key === 'admin' ? node.adminKey : c.key === 'tenant' ? node.tenantKey : c.key;
    const res = await node.request('GET', c.path, { key });
    assert.equal(res.status, c.status, `${c.path} with ${c.key}`);
    if (c.code) {
      assert.equal(res.body.error.code, c.code, `${c.path} with ${c.key}`);
      assert.equal(typeof res.body.error.message, 'string');
    }
  }
  const fleet = await node.request('GET', '/api/v1/fleet/status');
  assert.deepEqual(fleet.body, { data: { linked: false, nodeId: '', online: false } });
  const unknown = await node.request('GET', '/api/v1/nope');
  assert.match(unknown.body.error.message, /unknown route/);
});

test('CORS: the app origins may call the node, others may not', async () => {
  const allowed = ['vyagent://localhost', 'http://localhost:5173', 'http://127.0.0.1:41234'];
  const refused = ['null', 'http://evil.example', 'https://localhost.evil.example', 'file://'];
  const preflight = (origin) => fetch(`${node.url}/api/v1/sessions`, {
    method: 'OPTIONS',
    headers: {
      Origin: origin,
      'Access-Control-Request-Method': 'POST',
      'Access-Control-Request-Headers': 'authorization, content-type, x-project-id',
    },
  });
  for (const origin of allowed) {
    const res = await preflight(origin);
    assert.equal(res.status, 204, origin);
    assert.equal(res.headers.get('access-control-allow-origin'), origin);
    assert.match(res.headers.get('access-control-allow-headers'), /Authorization.*Content-Type.*X-Project-Id/);
    assert.match(res.headers.get('access-control-allow-methods'), /PATCH/);
  }
  for (const origin of refused) {
    const res = await preflight(origin);
    assert.equal(res.headers.get('access-control-allow-origin'), null, origin);
  }
  // The real request carries the header too, failures included.
  const res = await fetch(`${node.url}/api/v1/node/info`, { headers: { Origin: 'vyagent://localhost' } });
  assert.equal(res.status, 401);
  assert.equal(res.headers.get('access-control-allow-origin'), 'vyagent://localhost');
});
