import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { SEED_USERS, startStandinHub, type StandinHub } from '../../../../testing/standin-hub/index.js';
import { AVATAR_KEY } from '../../lib/desktop';
import { getPins, sendEmailCode, sendSmsCode, updateMe } from '../../lib/hub/accountApi';
import { HubError } from '../../lib/hub/request';
import { getHubBaseUrl, getHubToken, HUB_SESSION_KEY, readHubSession, saveHubSession, setHubToken } from '../../lib/hub/session';
import { AuthProvider } from './AuthProvider';
import { useAuth } from '../../context/auth/authContext';
import { forgetLinkBlock } from './localNodeLink';

// The authentication context against the stand-in Hub over real HTTP: sign-in, registration, sign-out,
// refreshes and the sign-out when the Hub refuses the session.

let hub: StandinHub;
const w = window as unknown as Record<string, unknown>;
const alice = SEED_USERS.alice;
const wrapper = ({ children }: { children: ReactNode }) => <AuthProvider>{children}</AuthProvider>;
const realFetch = globalThis.fetch;

beforeAll(async () => {
  hub = await startStandinHub();
});
afterAll(() => hub.stop());
beforeEach(() => {
  hub.reset();
  localStorage.clear();
  setHubToken(null);
  forgetLinkBlock();
  window.history.replaceState(null, '', '/');
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  for (const g of ['__VY_HTTP__', '__VY_ADMIN_KEY__']) delete w[g];
});

async function mounted() {
  const view = renderHook(() => useAuth(), { wrapper });
  await waitFor(() => expect(view.result.current.loading).toBe(false));
  return view;
}

const hubCalls = (path: string) => hub.requests.filter((r) => r.path === path).length;

describe('sign-in and registration', () => {
  it('signs in by e-mail and password, stores the session and loads the user', async () => {
    const { result } = await mounted();
    expect(result.current.user).toBeNull();
    let answer: { autoRegistered: boolean } | undefined;
    await act(async () => {
      answer = await result.current.login({ email: alice.email, password: alice.password }, hub.url + '/');
    });
    expect(answer).toEqual({ autoRegistered: false });
    expect(result.current.user).toMatchObject({ id: alice.id, email: alice.email, nickname: 'Alice' });
    expect(readHubSession()).toMatchObject({ baseUrl: hub.url, account: alice.email });
    expect(getHubBaseUrl()).toBe(hub.url);
  });

  it('passes on that a code sign-in created the account', async () => {
    const { result } = await mounted();
    const phone = '13700000009';
    const { debugCode } = (await sendSmsCode(hub.url, { phone, purpose: 'login' }))!;
    let answer: { autoRegistered: boolean } | undefined;
    await act(async () => {
      answer = await result.current.login({ phone, code: debugCode! }, hub.url);
    });
    expect(answer).toEqual({ autoRegistered: true });
    expect(result.current.user?.phone).toBe(phone);
    expect(readHubSession()?.account).toBe(phone);
  });

  it('registers by e-mail and is signed in afterwards', async () => {
    const { result } = await mounted();
    const email = 'new@vyagent.test';
    const { debugCode } = (await sendEmailCode(hub.url, { email, purpose: 'register' }))!;
    await act(() => result.current.register({ email, password: 'secret-1', emailCode: debugCode! }, hub.url));
    expect(result.current.user?.email).toBe(email);
    expect(readHubSession()?.account).toBe(email);
  });

  it('a refused sign-in rejects with the Hub\'s error and stores nothing', async () => {
    const { result } = await mounted();
    await expect(result.current.login({ email: alice.email, password: 'wrong' }, hub.url)).rejects.toMatchObject({
      name: 'HubError',
      code: 'invalid_credentials',
    });
    expect(localStorage.getItem(HUB_SESSION_KEY)).toBeNull();
    expect(result.current.user).toBeNull();
    expect(result.current.sessionNotice).toBeNull();
  });

  it('sign-out clears the session, the user and the avatar, without a request', async () => {
    saveHubSession(hub.url, hub.tokenFor(alice.id));
    await updateMe(hub.url, getHubToken()!, { avatar: 'data:image/png;base64,AAAA' });
    const { result } = await mounted();
    expect(result.current.user?.id).toBe(alice.id);
    expect(localStorage.getItem(AVATAR_KEY)).toBe('data:image/png;base64,AAAA');
    const before = hub.requests.length;
    act(() => result.current.logout());
    expect([result.current.user, getHubToken(), localStorage.getItem(AVATAR_KEY)]).toEqual([null, null, null]);
    expect(hub.requests.length).toBe(before);
  });
});

describe('refresh and a refused session', () => {
  it('keeps the user object while nothing changed, and picks up changes when the page becomes visible', async () => {
    saveHubSession(hub.url, hub.tokenFor(alice.id));
    const { result } = await mounted();
    const first = result.current.user;
    await act(() => result.current.refresh());
    expect(result.current.user).toBe(first);

    await updateMe(hub.url, getHubToken()!, { nickname: 'Alice B' });
    act(() => {
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await waitFor(() => expect(result.current.user?.nickname).toBe('Alice B'));
  });

  it('a network failure of "me" keeps the user signed in', async () => {
    saveHubSession(hub.url, hub.tokenFor(alice.id));
    const { result } = await mounted();
    const user = result.current.user;
    hub.failNext({ path: '/api/hub/me', network: true, count: 3 });
    await act(() => result.current.refresh());
    expect(result.current.user).toBe(user);
    expect(getHubToken()).not.toBeNull();
  });

  it.each([
    ['401', { status: 401, code: 'unauthorized' }, 'unauthorized'],
    ['a disabled account', { status: 403, code: 'account_disabled' }, 'account_disabled'],
    ['a deleted account', { status: 403, code: 'account_deleted' }, 'account_deleted'],
  ])('%s on any Hub call signs out, leaves the notice and goes to the sign-in page', async (_, failure, notice) => {
    saveHubSession(hub.url, hub.tokenFor(alice.id));
    const { result } = await mounted();
    window.history.replaceState(null, '', '/workspace');
    hub.failNext({ path: '/api/hub/pins', ...failure });
    await act(() => expect(getPins(hub.url, getHubToken()!)).rejects.toBeInstanceOf(HubError));
    expect(result.current.user).toBeNull();
    expect(result.current.sessionNotice).toBe(notice);
    expect(getHubToken()).toBeNull();
    expect(window.location.pathname).toBe('/login');
    act(() => result.current.clearSessionNotice());
    expect(result.current.sessionNotice).toBeNull();
  });

  it('a stored token the Hub no longer knows signs out at start', async () => {
    saveHubSession(hub.url, 'tok_forgotten');
    const { result } = await mounted();
    expect(result.current.user).toBeNull();
    expect(getHubToken()).toBeNull();
    expect(result.current.sessionNotice).toBe('unauthorized');
  });

  it('refuses use outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const quiet = (e: ErrorEvent) => e.preventDefault();
    window.addEventListener('error', quiet);
    expect(() => renderHook(() => useAuth())).toThrow('useAuth 必须在 AuthProvider 内使用');
    window.removeEventListener('error', quiet);
  });
});

describe('the local node\'s link after sign-in', () => {
  const NODE = 'http://127.0.0.1:9';

  /** A local node in front of the real Hub: its link routes answer from `node`. */
  function desktopNode(node: { linkedTo?: string; enroll?: () => Response }) {
    Object.assign(w, { __VY_HTTP__: NODE, __VY_ADMIN_KEY__: 'admin-key' });
    const calls: string[] = [];
    vi.stubGlobal('fetch', async (input: RequestInfo | URL, init?: RequestInit) => {
      const url = String(input);
      if (!url.startsWith(NODE)) return realFetch(input, init);
      const path = url.slice(NODE.length);
      calls.push(path);
      const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });
      if (path === '/api/v1/fleet/status') return json(200, { data: { linked: !!node.linkedTo, nodeId: 'n_local', online: true, hubUrl: node.linkedTo } });
      if (path === '/api/v1/fleet/enroll') {
        const answer = node.enroll ? node.enroll() : json(200, { data: { nodeId: 'n_local' } });
        if (answer.ok) node.linkedTo = JSON.parse(String(init?.body)).hubUrl;
        return answer;
      }
      if (path === '/api/v1/node/llm/builtin-refresh') return json(200, { data: { ok: true } });
      return json(404, {});
    });
    return calls;
  }

  it('a restored session with the node already linked to this Hub: skipped, no enrolment', async () => {
    saveHubSession(hub.url, hub.tokenFor(alice.id));
    const calls = desktopNode({ linkedTo: hub.url + '/' });
    const { result } = await mounted();
    await waitFor(() => expect(calls).toContain('/api/v1/fleet/status'));
    await new Promise((r) => setTimeout(r, 20));
    expect(calls).not.toContain('/api/v1/fleet/enroll');
    expect([result.current.linkVersion, result.current.linkIssue]).toEqual([0, null]);
  });

  it('sign-in links at once; a plan refusal becomes the link issue and a retry enrols again', async () => {
    let refuse = false;
    const calls = desktopNode({
      enroll: () =>
        refuse
          ? new Response(JSON.stringify({ error: { code: 'plan_limit', message: '接入失败：当前套餐的设备数已达上限' } }), { status: 402 })
          : new Response(JSON.stringify({ data: { nodeId: 'n_local' } }), { status: 200 }),
    });
    const { result } = await mounted();
    await act(async () => {
      await result.current.login({ email: alice.email, password: alice.password }, hub.url);
    });
    expect(calls.filter((c) => c === '/api/v1/fleet/enroll')).toHaveLength(1);
    expect(result.current.linkVersion).toBe(1);

    refuse = true;
    await act(() => result.current.retryLink());
    expect(result.current.linkIssue).toEqual({ code: 'plan_limit', reason: '当前套餐的设备数已达上限' });
    expect(result.current.linkVersion).toBe(1);
    expect(calls.filter((c) => c === '/api/v1/fleet/enroll')).toHaveLength(2);

    act(() => result.current.logout());
    expect(result.current.linkIssue).toBeNull();
    expect(hubCalls('/api/hub/auth/login')).toBe(1);
  });
});
