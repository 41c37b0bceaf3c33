import { afterEach, describe, expect, it, vi } from 'vitest';

// loadStartPageCode asks for the code of the page the app is about to show, before the session check: each
// page module here records that it was loaded, and every case starts from fresh modules (the desktop mode
// and the router are fixed when their modules load).

const loaded = vi.hoisted(() => [] as string[]);
const page = (name: string, exported: string) => {
  loaded.push(name);
  return { [exported]: () => null };
};
vi.mock('./routes/LocalShell', () => page('localShell', 'LocalShell'));
vi.mock('./routes/LocalConsoleRoute', () => page('localConsole', 'LocalConsoleRoute'));
vi.mock('./routes/LoginRoute', () => page('login', 'LoginRoute'));
vi.mock('./routes/Landing', () => page('landing', 'Landing'));
vi.mock('../pages/workspace/WorkspacePage', () => page('workspace', 'WorkspacePage'));
vi.mock('../pages/settings/SettingsPage', () => page('settings', 'SettingsPage'));

type Globals = Record<string, unknown>;
const desktopWithNode: Globals = { __VY_MODE__: 'desktop', __VY_HTTP__: 'http://127.0.0.1:8787', __VY_API_KEY__: 'k' };

afterEach(() => {
  for (const name of Object.keys(desktopWithNode)) delete (window as unknown as Globals)[name];
  localStorage.clear();
  loaded.length = 0;
});

describe('loadStartPageCode', () => {
  it.each([
    { where: 'a browser, signed out', route: '/workspace', token: false, globals: {}, page: 'login' },
    { where: 'a browser, a stored session', route: '/workspace', token: true, globals: {}, page: 'workspace' },
    { where: 'a browser, an old address that now lives elsewhere', route: '/account', token: true, globals: {}, page: 'settings' },
    { where: 'the desktop, signed out', route: '/', token: false, globals: desktopWithNode, page: 'localShell' },
    { where: 'the desktop, a stored session, a chat of this computer', route: '/local/p1', token: true, globals: desktopWithNode, page: 'localConsole' },
  ])('in $where at $route it loads the $page page', async ({ route, token, globals, page: expected }) => {
    Object.assign(window, globals);
    window.history.replaceState(null, '', route);
    vi.resetModules();
    if (token) (await import('../lib/hub/session')).saveHubSession('https://hub.example', 'stored-token');
    const { loadStartPageCode } = await import('./App');
    loadStartPageCode();
    await vi.waitFor(() => expect(loaded).toEqual([expected]));
  });
});
