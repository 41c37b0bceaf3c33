// @vitest-environment node
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startStandinNode, type StandinNode } from '../../../../testing/standin-node/index.js';
import { NodeApiError } from './errors';
import { createNodeRequest } from './request';

// The request routine over real HTTP: the stand-in node for the envelope, a bare server for answers the
// node itself never gives (HTML error pages, empty bodies), and a closed port for no answer at all.

let node: StandinNode;
let raw: http.Server;
let rawUrl: string;
let nextRaw: { status: number; body: string; type?: string } = { status: 200, body: '' };

beforeAll(async () => {
  node = await startStandinNode();
  raw = http.createServer((_req, res) => {
    res.writeHead(nextRaw.status, { 'Content-Type': nextRaw.type ?? 'application/json' });
    res.end(nextRaw.body);
  });
  await new Promise<void>((resolve) => raw.listen(0, '127.0.0.1', resolve));
  rawUrl = `http://127.0.0.1:${(raw.address() as AddressInfo).port}`;
});

afterAll(async () => {
  await node?.stop();
  await new Promise((resolve) => raw?.close(resolve));
});

beforeEach(async () => {
  await node.request('POST', '/__standin/reset');
});

async function failure(p: Promise<unknown>): Promise<NodeApiError> {
  const err = await p.then(
    () => null,
    (e: unknown) => e,
  );
  expect(err).toBeInstanceOf(NodeApiError);
  return err as NodeApiError;
}

describe('request routine', () => {
  it('answers the envelope\'s data and sends the key, the project and JSON only with a body', async () => {
    const request = createNodeRequest(node.url!, node.tenantKey!);
    await node.request('DELETE', '/__standin/requests');
    const info = await request<{ tenantId: string }>('/api/v1/node/info');
    expect(info.tenantId).toBe('desktop');
    await request('/api/v1/config', { method: 'PUT', body: { name: 'Renamed' } }, 'desktop');
    const log = (await node.request('GET', '/__standin/requests')).body.data;
    expect(log[0]).toMatchObject({ method: 'GET', path: '/api/v1/node/info', projectId: null, contentType: null, auth: 'tenant' });
    expect(log.at(-1)).toMatchObject({
      method: 'PUT',
      path: '/api/v1/config',
      projectId: 'desktop',
      contentType: 'application/json',
      body: { name: 'Renamed' },
    });
  });

  it('passes the node\'s error code and message through', async () => {
    await node.request('POST', '/__standin/faults', {
      body: { path: '/api/v1/node/info', status: 500, code: 'busy', message: 'try later' },
    });
    const err = await failure(createNodeRequest(node.url!, node.adminKey!)('/api/v1/node/info'));
    expect([err.status, err.code, err.message]).toEqual([500, 'busy', 'try later']);
  });

  it('sends the bearer header even with an empty key, and the node\'s 401 comes back as it is', async () => {
    const err = await failure(createNodeRequest(node.url!, '')('/api/v1/node/info'));
    expect([err.status, err.code]).toEqual([401, 'unauthorized']);
  });

  it.each([
    ['an HTML error page', 502, '<html>Bad Gateway</html>', 'bad_response', '响应不是合法 JSON（HTTP 502）'],
    ['a 200 that is not JSON', 200, 'ok', 'bad_response', '响应不是合法 JSON（HTTP 200）'],
    ['an empty 404', 404, '', 'http_error', 'HTTP 404'],
    ['an error without code or message', 418, '{"error":{}}', 'http_error', 'HTTP 418'],
    ['a failure whose body is no object', 500, '"boom"', 'http_error', 'HTTP 500'],
  ])('%s', async (_name, status, body, code, message) => {
    nextRaw = { status, body, type: 'text/html' };
    const err = await failure(createNodeRequest(rawUrl, 'k')('/api/v1/x'));
    expect([err.status, err.code, err.message]).toEqual([status, code, message]);
  });

  it('answers nothing for an empty 200 and for an envelope without data', async () => {
    nextRaw = { status: 200, body: '' };
    expect(await createNodeRequest(rawUrl, 'k')('/x')).toBeUndefined();
    nextRaw = { status: 204, body: '' };
    expect(await createNodeRequest(rawUrl, 'k')('/x')).toBeUndefined();
    nextRaw = { status: 200, body: '{"ok":true}' };
    expect(await createNodeRequest(rawUrl, 'k')('/x')).toBeUndefined();
  });

  it('reports a node that does not answer as a network error naming its address', async () => {
    const closed = http.createServer();
    await new Promise<void>((resolve) => closed.listen(0, '127.0.0.1', resolve));
    const url = `http://127.0.0.1:${(closed.address() as AddressInfo).port}`;
    await new Promise((resolve) => closed.close(resolve));
    const err = await failure(createNodeRequest(url, 'k')('/api/v1/node/info'));
    expect(err.status).toBe(0);
    expect(err.code).toBe('network_error');
    expect(err.message.startsWith(`无法连接 ${url}：`)).toBe(true);
    expect(err.message.length).toBeGreaterThan(`无法连接 ${url}：`.length);
  });
});
