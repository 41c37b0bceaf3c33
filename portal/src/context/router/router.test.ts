import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  buildConsolePath,
  consoleNavOf,
  consoleProjectPath,
  consoleSessionPath,
  parseConsoleNav,
  segmentsToTabId,
  tabIdToSegments,
  type ConsoleNav,
} from './consoleNav';
import { appFileHref, convertHashRoute, createRouter, modeForProtocol, type LinkEvent } from './history';
import { useRouterConsoleNav, useRouterRoute } from './hooks';
import { normalizeLink } from './links';
import { redirectFor, resolveRoute, type RouteContext } from './routeTable';

beforeEach(() => {
  window.history.replaceState(null, '', '/');
});

afterEach(() => {
  window.location.hash = '';
});

const click = (over: Partial<LinkEvent> = {}) => ({
  defaultPrevented: false,
  button: 0,
  metaKey: false,
  ctrlKey: false,
  shiftKey: false,
  altKey: false,
  preventDefault: vi.fn<() => void>(),
  ...over,
});

describe('mode', () => {
  it.each([
    ['http:', 'path'],
    ['https:', 'path'],
    ['vyagent:', 'hash'],
    ['file:', 'hash'],
  ])('%s uses %s routes', (protocol, mode) => {
    expect(modeForProtocol(protocol)).toBe(mode);
  });

  it('names the app\'s own files from the root with path routes, beside the page with hash routes', () => {
    // A page open at /admin/users/u1 must not look for /admin/users/logo.png.
    expect(new URL(appFileHref('path', 'logo.png'), 'https://hub.test/admin/users/u1').pathname).toBe('/logo.png');
    expect(new URL(appFileHref('hash', 'logo.png'), 'vyagent://localhost/index.html#/admin/users/u1').href).toBe('vyagent://localhost/logo.png');
  });
});

describe('path mode', () => {
  it('pushes one entry per new path and tells every listener; the same path changes nothing', () => {
    const router = createRouter(window, 'path');
    const heard = vi.fn();
    const stop = router.subscribe(heard);
    const length = window.history.length;
    router.navigate('/jobs');
    expect([router.current(), window.history.length, heard.mock.calls.length]).toEqual(['/jobs', length + 1, 1]);
    router.navigate('/jobs');
    expect([window.history.length, heard.mock.calls.length]).toEqual([length + 1, 1]);
    router.navigate('');
    expect(router.current()).toBe('/');
    router.replace('/workspace');
    expect([router.current(), window.history.length]).toEqual(['/workspace', length + 2]);
    stop();
    router.navigate('/x');
    expect(heard).toHaveBeenCalledTimes(3);
    expect(router.routeHref('/jobs')).toBe('/jobs');
  });

  it('turns a start-up hash route into the path, without a new entry', () => {
    window.history.replaceState(null, '', '/x#/settings');
    const length = window.history.length;
    convertHashRoute(window, 'path');
    expect([window.location.pathname, window.location.hash, window.history.length]).toEqual(['/settings', '', length]);
    window.history.replaceState(null, '', '/y#section');
    convertHashRoute(window, 'path');
    expect(window.location.pathname).toBe('/y');
    window.history.replaceState(null, '', '/z#/settings');
    convertHashRoute(window, 'hash');
    expect(window.location.pathname).toBe('/z');
  });

  it.each<[string, Partial<LinkEvent>, boolean]>([
    ['plain click', {}, true],
    ['Ctrl-click', { ctrlKey: true }, false],
    ['Cmd-click', { metaKey: true }, false],
    ['Shift-click', { shiftKey: true }, false],
    ['Alt-click', { altKey: true }, false],
    ['middle button', { button: 1 }, false],
    ['default already prevented', { defaultPrevented: true }, false],
  ])('link: %s navigates in the page: %s', (_name, over, inPage) => {
    const router = createRouter(window, 'path');
    const event = click(over);
    router.linkClick('/jobs')(event);
    expect(router.current()).toBe(inPage ? '/jobs' : '/');
    expect(event.preventDefault).toHaveBeenCalledTimes(inPage ? 1 : 0);
  });
});

describe('hash mode', () => {
  it('keeps the route in the hash and hears hash changes', async () => {
    const router = createRouter(window, 'hash');
    expect(router.current()).toBe('/');
    expect(router.routeHref('/jobs')).toBe('#/jobs');
    const heard = vi.fn();
    const stop = router.subscribe(heard);
    router.navigate('/jobs');
    expect(window.location.hash).toBe('#/jobs');
    expect(router.current()).toBe('/jobs');
    await vi.waitFor(() => expect(heard).toHaveBeenCalled());
    const length = window.history.length;
    router.replace('/workspace');
    expect([router.current(), window.history.length]).toEqual(['/workspace', length]);
    stop();
  });
});

describe('normalizeLink', () => {
  it.each([
    ['https://hub.example.com/fleets/a/nodes/b?x=1', '/fleets/a/nodes/b?x=1'],
    ['#/jobs', '/jobs'],
    ['jobs', '/jobs'],
    ['', '/'],
    ['/settings', '/settings'],
    ['vyagent://localhost/index.html#/notifications', '/notifications'],
    ['https://x/#', '/'],
    ['http://[bad/x', '/http://[bad/x'], // not parseable: used as a path
    ['web+app://host/p', '/p'],
  ])('%s → %s', (link, route) => {
    expect(normalizeLink(link)).toBe(route);
  });
});

describe('console routes', () => {
  it('chat path: ids encoded as URI components and parsed back', () => {
    const path = consoleSessionPath('/local', 'p 1', 's/2');
    expect(path).toBe('/local/sessions/p/p%201/s/s%2F2');
    expect(consoleNavOf(path, '/local')).toEqual({ panel: 'sessions', projectId: 'p 1', tabId: 's:s/2' });
    expect(consoleProjectPath('/local', 'a?b#c')).toBe('/local/sessions/p/a%3Fb%23c');
  });

  it.each<[string, string[]]>([
    ['f:src/app main.ts', ['f', 'src', 'app%20main.ts']],
    ['d:docs/a%b', ['d', 'docs', 'a%25b']],
    ['s:abc', ['s', 'abc']],
    ['c:x/y', ['c', 'x%2Fy']],
    ['t:term 1', ['t', 'term%201']],
    ['z:other', []],
    ['nocolon', []],
  ])('tab %s ↔ segments', (tabId, segments) => {
    expect(tabIdToSegments(tabId)).toEqual(segments);
    if (segments.length) expect(segmentsToTabId(segments)).toBe(tabId);
  });

  it('keeps a segment it cannot decode as it is', () => {
    expect(segmentsToTabId(['f', 'ok%20', '%E0%A4'])).toBe('f:ok /%E0%A4');
    expect(parseConsoleNav(['files', 'p', '%E0'])).toEqual({ panel: 'files', projectId: '%E0' });
  });

  it.each<[string, string, ConsoleNav | undefined]>([
    ['/local', '/local', undefined],
    ['/local/files', '/local', { panel: 'files' }],
    ['/local/git/p/x', '/local', { panel: 'git', projectId: 'x' }],
    ['/local/terminal/t/t1', '/local', { panel: 'terminal', tabId: 't:t1' }],
    ['/local/other/p/x/s/y', '/local', { projectId: 'x', tabId: 's:y' }],
    ['/local/other', '/local', undefined],
    ['/local/sessions/p', '/local', { panel: 'sessions' }],
    ['/localx/files', '/local', undefined],
    ['/', '/local', undefined],
    ['/fleets/f/nodes/n/files/p/q', '/fleets/f/nodes/n', { panel: 'files', projectId: 'q' }],
  ])('%s under %s', (route, base, nav) => {
    expect(consoleNavOf(route, base)).toEqual(nav);
  });

  it.each<[ConsoleNav, string]>([
    [{ panel: 'files', projectId: 'p 1', tabId: 'f:src/a b.ts' }, '/local/files/p/p%201/f/src/a%20b.ts'],
    [{ panel: 'git' }, '/local/git'],
    [{ projectId: 'p' }, '/local/sessions/p/p'],
    [{ panel: 'sessions', tabId: 'x:unknown' }, '/local/sessions'],
  ])('builds %j', (nav, path) => {
    expect(buildConsolePath(nav, '/local')).toBe(path);
  });
});

describe('route table', () => {
  it.each([
    ['/fleets', '/workspace'],
    ['/fleets/abc', '/workspace'],
    ['/fleets/abc/nodes', '/workspace'],
    ['/fleets/abc/nodes/n1', null],
    ['/fleets/abc/nodes/n1/files', null],
    ['/account', '/settings'],
    ['/account/profile', '/settings'],
    ['/api', '/settings/api'],
    ['/schedules', '/workspace'],
    ['/settings/schedules', '/workspace'],
    ['/settings/api', null],
    ['/workspace', null],
  ])('redirect %s → %s', (route, target) => {
    expect(redirectFor(route)).toBe(target);
  });

  const signedIn: RouteContext = { loading: false, signedIn: true, role: 'user', desktopWithLocalNode: true };
  const signedOut: RouteContext = { loading: false, signedIn: false, desktopWithLocalNode: true };
  const browser: RouteContext = { loading: false, signedIn: false, desktopWithLocalNode: false };

  it.each<[string, RouteContext, string, boolean?]>([
    ['/anything', { ...signedIn, loading: true }, 'skeleton'],
    ['/login', signedOut, 'login'],
    ['/welcome', signedOut, 'landing'],
    ['/welcome/x', signedOut, 'localShell'],
    ['/local/files', signedOut, 'localShell'],
    ['/jobs', browser, 'login'],
    // In the desktop without a node the local console's pages say why, not the sign-in page.
    ['/local', { ...browser, desktop: true }, 'localShell'],
    ['/login', { ...browser, desktop: true }, 'login'],
    ['/local/files', { ...signedIn, desktopWithLocalNode: false, desktop: true }, 'localConsole', true],
    ['/local', signedIn, 'localConsole', true],
    ['/local', { ...signedIn, desktopWithLocalNode: false }, 'workspace'],
    ['/fleets/f1/nodes/n1', signedIn, 'remoteNode', true],
    ['/notifications', signedIn, 'notifications'],
    ['/jobs', signedIn, 'jobs'],
    ['/settings/api', signedIn, 'settings'],
    ['/topup', signedIn, 'topup'],
    ['/topup?amount=30', signedIn, 'topup'],
    ['/admin', signedIn, 'adminDenied'],
    ['/admin', { ...signedIn, role: 'admin' }, 'admin'],
    ['/', signedIn, 'workspace'],
    ['/welcome', signedIn, 'workspace'],
  ])('%s → %s', (route, ctx, page, consoleLayout = false) => {
    const resolved = resolveRoute(route, ctx);
    expect(resolved.view.page).toBe(page);
    expect(resolved.consoleLayout).toBe(consoleLayout);
  });

  it('the remote device page gets its fleet and node from the route', () => {
    expect(resolveRoute('/fleets/f%201/nodes/n1', signedIn).view).toEqual({ page: 'remoteNode', fleetId: 'f%201', nodeId: 'n1' });
  });
});

describe('hooks', () => {
  it('every mounted route hook follows navigate and the Back button', async () => {
    const router = createRouter(window, 'path');
    const a = renderHook(() => useRouterRoute(router));
    const b = renderHook(() => useRouterRoute(router));
    act(() => router.navigate('/jobs'));
    expect([a.result.current, b.result.current]).toEqual(['/jobs', '/jobs']);
    act(() => {
      window.history.replaceState(null, '', '/notifications');
      window.dispatchEvent(new PopStateEvent('popstate'));
    });
    expect(a.result.current).toBe('/notifications');
    a.unmount();
    b.unmount();
  });

  it('binds a console to the route under its base', () => {
    const router = createRouter(window, 'path');
    const { result } = renderHook(() => useRouterConsoleNav(router, '/local'));
    expect(result.current.nav).toBeUndefined();
    act(() => result.current.onNavChange({ panel: 'sessions', projectId: 'p/1', tabId: 's:s 2' }));
    expect(window.location.pathname).toBe('/local/sessions/p/p%2F1/s/s%202');
    expect(result.current.nav).toEqual({ panel: 'sessions', projectId: 'p/1', tabId: 's:s 2' });
  });
});
