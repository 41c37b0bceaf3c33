import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startStandinNode } from './index.js';

// The node's Hub relay takes no node key (the page's Hub token rides in its Authorization), so it must not
// become a way for another page, or another local user, to reach what the relay can reach: it forwards to
// its configured Hub only and answers only the app's own pages.

const APP = 'http://127.0.0.1:41234';
let node;
let hub;
let keyPage;
const seen = { hub: [], keyPage: [] };

const listen = (record) =>
  new Promise((resolve) => {
    const server = http.createServer((req, res) => {
      record.push({ method: req.method, url: req.url, auth: req.headers.authorization ?? null, cookie: req.headers.cookie ?? null });
      res.setHeader('Content-Type', 'application/json');
      res.end(JSON.stringify({ data: { ok: true } }));
    });
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
const urlOf = (server) => `http://127.0.0.1:${server.address().port}`;
const encode = (base) => Buffer.from(base).toString('base64url');

before(async () => {
  hub = await listen(seen.hub);
  // Another server on this machine, such as a page server that holds the node's keys.
  keyPage = await listen(seen.keyPage);
  node = await startStandinNode({ env: { VYSTANDIN_HUB_URL: urlOf(hub), VYSTANDIN_APP_ORIGIN: APP } });
});
after(async () => {
  await node.stop();
  hub.close();
  keyPage.close();
});

const relay = (base, path, headers = {}, method = 'GET') => fetch(`${node.url}/hub-proxy/${encode(base)}${path}`, { method, headers });

test('forwards to its configured Hub only: a Hub elsewhere is mapped to it, another address on this machine is refused', async () => {
  const port = keyPage.address().port;
  const cases = [
    { base: urlOf(hub), status: 200 },
    { base: 'https://hub.example.com', status: 200 },
    { base: urlOf(keyPage), status: 403 },
    { base: `http://localhost:${port}`, status: 403 },
    { base: `http://127.0.0.2:${port}`, status: 403 },
    { base: `http://[::1]:${port}`, status: 403 },
    { base: `http://0.0.0.0:${port}`, status: 403 },
  ];
  for (const { base, status } of cases) {
    const res = await relay(base, '/api/hub/me?x=1', { Authorization: 'Bearer hub-token', Cookie: 'vy_web_8080=page-token' });
    assert.equal(res.status, status, base);
    if (status === 403) assert.equal((await res.json()).error.code, 'forbidden', base);
  }
  assert.deepEqual(seen.keyPage, [], 'nothing reached the other server');
  assert.deepEqual(seen.hub, Array(2).fill({ method: 'GET', url: '/api/hub/me?x=1', auth: 'Bearer hub-token', cookie: null }));
});

test("answers the app's own pages, CORS included, and refuses a page of any other origin", async () => {
  const base = urlOf(hub);
  for (const origin of [APP, 'vyagent://localhost']) {
    const res = await relay(base, '/api/hub/me', { Origin: origin });
    assert.deepEqual([res.status, res.headers.get('access-control-allow-origin')], [200, origin], origin);
  }
  const before = seen.hub.length;
  for (const origin of ['http://127.0.0.1:9999', 'http://localhost:41234', 'null']) {
    const preflight = await relay(base, '/api/hub/me', { Origin: origin, 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'authorization' }, 'OPTIONS');
    assert.equal(preflight.headers.get('access-control-allow-origin'), null, origin);
    const res = await relay(base, '/api/hub/me', { Origin: origin });
    assert.deepEqual([res.status, res.headers.get('access-control-allow-origin')], [403, null], origin);
  }
  assert.equal(seen.hub.length, before, 'no request of another page reached the Hub');
  // The node's own API keeps answering every loopback page's preflight: it asks for the node's key.
  const api = await fetch(`${node.url}/api/v1/sessions`, { method: 'OPTIONS', headers: { Origin: 'http://127.0.0.1:9999', 'Access-Control-Request-Method': 'GET' } });
  assert.equal(api.headers.get('access-control-allow-origin'), 'http://127.0.0.1:9999');
});

test('without a configured Hub nothing is forwarded; a reset brings back the Hub it was started with', async () => {
  await node.request('POST', '/__standin/config', { body: { hubUrl: null } });
  for (const base of [urlOf(hub), urlOf(keyPage)]) {
    const res = await relay(base, '/api/hub/me');
    assert.deepEqual([res.status, (await res.json()).error.code], [502, 'hub_unreachable'], base);
  }
  assert.deepEqual(seen.keyPage, [], 'an address on this machine is not taken for the Hub');
  await node.request('POST', '/__standin/reset');
  assert.equal((await relay(urlOf(hub), '/api/hub/me')).status, 200);
});
