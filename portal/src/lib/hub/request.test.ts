import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { buildQuery, HubError, hubRequest, isAuthFailure, setAuthFailureHandler, setHubUrlRewriter } from './request';

// The routine's timing and branching with a scripted fetch; the same paths over real HTTP are in
// hubApi.test.ts.

type Step = Response | Error | DOMException;
const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });
const netErr = () => new TypeError('Failed to fetch');

let calls: Array<{ url: string; init: RequestInit }>;
function script(...steps: Step[]) {
  calls = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      calls.push({ url, init });
      const step = steps.shift() ?? json(500, {});
      if (!(step instanceof Response)) throw step;
      return step;
    }),
  );
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(Math, 'random').mockReturnValue(0);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  setAuthFailureHandler(null);
  setHubUrlRewriter(null);
});

async function settle<T>(p: Promise<T>): Promise<{ value?: T; error?: HubError }> {
  return p.then(
    (value) => ({ value }),
    (error) => ({ error }),
  );
}

describe('retries', () => {
  it('a GET that meets two network failures answers after waits of 300 and 600 ms', async () => {
    script(netErr(), netErr(), json(200, { data: { ok: 1 } }));
    const done = settle(hubRequest('https://hub.test', 't', '/api/hub/me'));
    await vi.advanceTimersByTimeAsync(299);
    expect(calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(599);
    expect(calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect((await done).value).toEqual({ ok: 1 });
  });

  it('the random part of a wait stays within 200 ms', async () => {
    vi.spyOn(Math, 'random').mockReturnValue(0.999);
    script(netErr(), json(200, { data: 1 }));
    const done = settle(hubRequest('https://hub.test', null, '/x'));
    await vi.advanceTimersByTimeAsync(499);
    expect(calls).toHaveLength(2);
    expect((await done).value).toBe(1);
  });

  it.each([
    ['POST with 503 fails at once', 'POST', [json(503, { error: { code: 'busy', message: '忙' } })], 1, { message: '忙', status: 503, code: 'busy' }],
    ['GET with 503 three times fails with the third', 'GET', [json(503, {}), json(503, {}), json(502, {})], 3, { message: 'HTTP 502', status: 502 }],
    ['GET with 404 fails at once', 'GET', [json(404, { error: { code: 'not_found', message: '不存在' } })], 1, { message: '不存在', status: 404, code: 'not_found' }],
    ['GET with an HTML 200 is retried, then invalid', 'GET', [new Response('<html>'), new Response('<html>'), new Response('<html>')], 3, { message: 'Hub 响应非法（HTTP 200）', status: undefined, code: 'bad_response' }],
  ])('%s', async (_name, method, steps, tries, want) => {
    script(...(steps as Step[]));
    const done = settle(hubRequest('https://hub.test', 't', '/api/hub/x', { method: method as string }));
    await vi.advanceTimersByTimeAsync(5000);
    const { error } = await done;
    expect(calls).toHaveLength(tries as number);
    expect(error).toBeInstanceOf(HubError);
    expect({ message: error!.message, status: error!.status, ...(error!.code ? { code: error!.code } : {}) }).toEqual(want);
  });

  it("the caller's own abort is passed through and not retried", async () => {
    const ctl = new AbortController();
    ctl.abort();
    const abortErr = new DOMException('aborted', 'AbortError');
    script(abortErr);
    const { error } = await settle(hubRequest('https://hub.test', 't', '/x', { signal: ctl.signal }));
    expect(calls).toHaveLength(1);
    expect(error).toBe(abortErr);
  });
});

describe('the request itself', () => {
  it('sends JSON with its type, lets the token win over a caller header, and applies the rewrite', async () => {
    setHubUrlRewriter((u) => 'http://127.0.0.1:3001/hub-proxy/' + btoa(u));
    script(json(200, { data: null }), json(200, {}));
    await hubRequest('https://hub.test/', 'tok', '/api/hub/pins', { method: 'put', body: { nodes: [] }, headers: { Authorization: 'x', 'X-A': '1' } });
    expect(calls[0].url).toBe('http://127.0.0.1:3001/hub-proxy/' + btoa('https://hub.test/') + '/api/hub/pins');
    expect(calls[0].init).toMatchObject({ method: 'PUT', body: '{"nodes":[]}', headers: { 'Content-Type': 'application/json', Authorization: 'Bearer tok', 'X-A': '1' } });
    await hubRequest('https://hub.test', null, '/api/hub/auth/captcha');
    expect(calls[1].init.headers).toEqual({});
  });

  it('an empty or data-less answer reads as null', async () => {
    script(new Response('', { status: 200 }), json(200, { ok: true }));
    expect(await hubRequest('https://hub.test', 't', '/a', { method: 'DELETE' })).toBeNull();
    expect(await hubRequest('https://hub.test', 't', '/a')).toBeNull();
  });
});

describe('sign-out on refusal', () => {
  it('calls the handler once per refused try outside sign-in, and a failing handler hides nothing', async () => {
    const handler = vi.fn(() => {
      throw new Error('handler broke');
    });
    setAuthFailureHandler(handler);
    script(json(401, { error: { code: 'unauthorized', message: '请先登录' } }), json(401, { error: { code: 'invalid_credentials', message: '账号或密码错误' } }), json(403, { error: { code: 'account_disabled', message: '封禁' } }));
    expect((await settle(hubRequest('https://hub.test', 't', '/api/hub/me'))).error?.status).toBe(401);
    expect((await settle(hubRequest('https://hub.test', null, '/api/hub/auth/login', { method: 'POST', body: {} }))).error?.message).toBe('账号或密码错误');
    expect((await settle(hubRequest('https://hub.test', 't', '/api/hub/fleets'))).error?.code).toBe('account_disabled');
    expect(calls).toHaveLength(3);
    expect(handler.mock.calls).toEqual([[{ status: 401, code: 'unauthorized' }], [{ status: 403, code: 'account_disabled' }]]);
  });

  it.each([
    [{ status: 401 }, true],
    [{ status: 403, code: 'account_deleted' }, true],
    [{ status: 500, code: 'unauthorized' }, true],
    [{ status: 403, code: 'forbidden' }, false],
    [null, false],
  ])('isAuthFailure(%j) is %s', (err, want) => {
    expect(isAuthFailure(err)).toBe(want);
  });
});

describe('buildQuery', () => {
  it.each([
    [{}, ''],
    [{ a: undefined, b: '', c: null }, ''],
    [{ q: 'a b&c', limit: 0, on: false }, '?q=a%20b%26c&limit=0&on=false'],
    [{ userId: 'u/1', from: '2025-01-01' }, '?userId=u%2F1&from=2025-01-01'],
  ])('%j → %s', (params, want) => {
    expect(buildQuery(params)).toBe(want);
  });
});
