import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { autoLinkLocalNode, forgetLinkBlock, linkLocalNodeNow, stripLinkPrefix } from './localNodeLink';

// The local node's link with a fake node: every request is recorded, every answer scripted.

const NODE = 'http://127.0.0.1:9';
const HUB = 'https://hub.example';
const w = window as unknown as Record<string, unknown>;

type Reply = Response | Error | Promise<Response>;
let replies: Record<string, () => Reply>;
let calls: Array<{ path: string; body: any; auth: string | null }>;

const json = (status: number, body: unknown) => new Response(body === undefined ? '' : JSON.stringify(body), { status });

beforeEach(() => {
  forgetLinkBlock();
  Object.assign(w, { __VY_HTTP__: NODE + '/', __VY_ADMIN_KEY__: 'admin-key' });
  calls = [];
  replies = {
    '/api/v1/fleet/status': () => json(200, { data: { linked: false, nodeId: 'n1', online: false } }),
    '/api/v1/fleet/enroll': () => json(200, { data: { nodeId: 'n1' } }),
    '/api/v1/node/llm/builtin-refresh': () => json(200, { data: { ok: true } }),
  };
  vi.stubGlobal('fetch', async (input: string, init: RequestInit = {}) => {
    const path = String(input).slice(NODE.length);
    calls.push({ path, body: init.body ? JSON.parse(String(init.body)) : null, auth: new Headers(init.headers).get('Authorization') });
    const reply = replies[path]?.() ?? json(404, {});
    if (reply instanceof Error) throw reply;
    return reply;
  });
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete w.__VY_HTTP__;
  delete w.__VY_ADMIN_KEY__;
});

const paths = () => calls.map((c) => c.path);

describe('enrolment refusals', () => {
  it.each([
    ['plan refusal with a full-width colon', json(402, { error: { code: 'plan_limit', message: '接入失败：当前套餐的设备数已达上限' } }), { ok: false, code: 'plan_limit', reason: '当前套餐的设备数已达上限' }],
    ['an empty 500', json(500, undefined), { ok: false, reason: 'HTTP 500' }],
    ['a blank message and an ASCII colon', json(400, { error: { message: '  接入失败:  坏请求 ' } }), { ok: false, reason: '坏请求' }],
    ['an unreadable body', new Response('<html>', { status: 502 }), { ok: false, reason: 'HTTP 502' }],
    ['no connection', new TypeError('fetch failed'), { ok: false, reason: 'fetch failed' }],
  ])('%s', async (_, reply, want) => {
    replies['/api/v1/fleet/enroll'] = () => reply;
    expect(await linkLocalNodeNow(HUB, 'tok')).toEqual(want);
  });

  it('a plan or balance refusal is remembered for that Hub until the user retries', async () => {
    replies['/api/v1/fleet/enroll'] = () => json(402, { error: { code: 'subscription_required', message: '接入失败：需要订阅' } });
    await autoLinkLocalNode(HUB, 'tok');
    calls = [];
    expect(await autoLinkLocalNode(HUB + '/', 'tok')).toEqual({ ok: false, code: 'insufficient', reason: '需要订阅' });
    expect(calls).toEqual([]);
    // Another Hub is not blocked.
    await autoLinkLocalNode('https://other.example', 'tok');
    expect(paths()).toContain('/api/v1/fleet/enroll');
    calls = [];
    await linkLocalNodeNow(HUB, 'tok');
    expect(paths()).toEqual(['/api/v1/fleet/enroll']);
  });
});

describe('linking', () => {
  it('sends the Hub without trailing "/" and the token with the node\'s admin key, then fetches the built-in model', async () => {
    expect(await linkLocalNodeNow(' https://hub.example// ', 'tok')).toEqual({ ok: true });
    expect(calls).toEqual([
      { path: '/api/v1/fleet/enroll', body: { hubUrl: HUB, hubToken: 'tok' }, auth: 'Bearer admin-key' },
      expect.objectContaining({ path: '/api/v1/node/llm/builtin-refresh' }),
    ]);
  });

  it('a built-in model that did not arrive is only a warning', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    replies['/api/v1/node/llm/builtin-refresh'] = () => json(200, { data: { ok: false, reason: '余额不足' } });
    expect(await linkLocalNodeNow(HUB, 'tok')).toEqual({ ok: true });
    expect(warn.mock.calls[0][0]).toContain('平台内置模型未下发：余额不足');
  });

  it('an automatic link skips a node already linked to this Hub', async () => {
    replies['/api/v1/fleet/status'] = () => json(200, { data: { linked: true, nodeId: 'n1', online: true, hubUrl: HUB + '/' } });
    expect(await autoLinkLocalNode(HUB, 'tok')).toEqual({ ok: true, skipped: true });
    expect(paths()).toEqual(['/api/v1/fleet/status']);
  });

  it('an unreadable link status gives up without enrolling', async () => {
    replies['/api/v1/fleet/status'] = () => json(403, { error: { code: 'forbidden' } });
    expect(await autoLinkLocalNode(HUB, 'tok')).toEqual({ ok: false });
    expect(paths()).toEqual(['/api/v1/fleet/status']);
  });

  it('shares a running automatic link only with callers for the same Hub and token', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    replies['/api/v1/fleet/status'] = () => gate.then(() => json(200, { data: { linked: false, nodeId: 'n1', online: false } }));
    const a = autoLinkLocalNode(HUB, 'tok');
    const b = autoLinkLocalNode(HUB, 'tok');
    const c = autoLinkLocalNode(HUB, 'other-token');
    expect(b).toBe(a);
    expect(c).not.toBe(a);
    release();
    await Promise.all([a, b, c]);
    const enrolled = calls.filter((x) => x.path === '/api/v1/fleet/enroll').map((x) => x.body.hubToken);
    expect(enrolled.sort()).toEqual(['other-token', 'tok']);
  });

  it('does nothing without a local node or a token', async () => {
    expect(await autoLinkLocalNode(HUB, '')).toEqual({ ok: false });
    delete w.__VY_HTTP__;
    expect(await linkLocalNodeNow(HUB, 'tok')).toEqual({ ok: false });
    expect(calls).toEqual([]);
  });

  it('strips only the leading "接入失败" and its colon', () => {
    expect(stripLinkPrefix('接入失败：余额不足')).toBe('余额不足');
    expect(stripLinkPrefix('余额不足，接入失败：x')).toBe('余额不足，接入失败：x');
  });
});
