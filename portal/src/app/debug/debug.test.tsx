import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../i18n';
import { DEBUG_KEY, OPEN_DEBUG_EVENT } from './debugFlag';
import { DebugTools } from './DebugTools';
import { eraseAppStorage, folderOf, resetLocalData } from './resetLocalData';
import { VersionBadge } from './VersionBadge';

const w = window as unknown as Record<string, unknown>;
const GLOBALS = ['__VY_SHELL__', '__VY_HTTP__', '__VY_ADMIN_KEY__', '__VY_API_KEY__', '__VY_MODE__'];
const NEW_NODE = { http: 'http://127.0.0.1:4100', adminKey: 'adm-2', tenantKey: 'ten-2' };

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('vyagent.portal.theme', 'dark');
  localStorage.setItem('vyagent.portal.lang', 'en');
  localStorage.setItem('vyagent.debug', '1');
  localStorage.setItem('other.app', 'keep');
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  for (const g of GLOBALS) delete w[g];
});

describe('reset of the local data', () => {
  it('erases every "vyagent." key, points the globals at the new node and reloads at the folder', async () => {
    const replace = vi.fn();
    await resetLocalData({ reset: async () => NEW_NODE, location: { pathname: '/app/index.html', replace } });
    expect(Object.keys(localStorage)).toEqual(['other.app']);
    expect([w.__VY_HTTP__, w.__VY_ADMIN_KEY__, w.__VY_API_KEY__, w.__VY_MODE__]).toEqual(['http://127.0.0.1:4100', 'adm-2', 'ten-2', 'desktop']);
    expect(replace).toHaveBeenCalledWith('/app/');
  });

  it.each([
    ['a native failure', () => Promise.reject('节点重置失败')],
    ['an answer without an address', () => Promise.resolve({ http: '', adminKey: '', tenantKey: '' })],
  ])('%s leaves storage and globals untouched', async (_, reset) => {
    const replace = vi.fn();
    await expect(resetLocalData({ reset, location: { pathname: '/', replace } })).rejects.toBeDefined();
    expect(localStorage.getItem('vyagent.portal.theme')).toBe('dark');
    expect(w.__VY_HTTP__).toBeUndefined();
    expect(replace).not.toHaveBeenCalled();
  });

  it.each([
    ['/index.html', '/'],
    ['/a/b/', '/a/b/'],
    ['/a/b', '/a/'],
    ['', '/'],
  ])('the folder of %j is %j', (path, folder) => {
    expect(folderOf(path)).toBe(folder);
  });

  it('erases keys even when there are many, and keeps others', () => {
    for (let i = 0; i < 20; i++) localStorage.setItem('vyagent.x' + i, String(i));
    eraseAppStorage();
    expect(Object.keys(localStorage).sort()).toEqual(['other.app']);
  });
});

describe('DebugTools', () => {
  const mount = () =>
    render(
      <I18nProvider>
        <DebugTools onClose={() => {}} />
      </I18nProvider>,
    );

  it.each([
    ['the native message', () => Promise.reject('节点未停止'), '节点未停止'],
    ['the interface\'s words when the node gives no new address', () => Promise.resolve({}), 'The node did not give its new address'],
  ])('in the desktop: shows the version and folders, and a failed reset shows %s and allows a retry', async (_what, answer, shown) => {
    const invoke = vi.fn(async (cmd: string) => {
      if (cmd === 'debug_info') return { version: '0.3.25', dataDir: '/data/vy', workspace: '', exePath: '', legacyInstalls: [], pendingUpdate: null };
      if (cmd === 'reset_node_data') return answer();
      return null;
    });
    w.__VY_SHELL__ = { invoke };
    mount();
    expect(await screen.findByText('v0.3.25')).toBeTruthy();
    expect(screen.getByTitle('/data/vy')).toBeTruthy();
    expect(screen.getAllByText('—')).toHaveLength(1); // the empty workspace
    fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    await act(async () => fireEvent.click(screen.getAllByRole('button', { name: 'Reset' }).at(-1)!));
    expect(invoke).toHaveBeenCalledWith('reset_node_data');
    expect(screen.getByRole('alert').textContent).toBe(shown);
    expect(localStorage.getItem('vyagent.debug')).toBe('1');
    expect((screen.getByRole('button', { name: 'Reset' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('in a browser: a warning and no reset', () => {
    mount();
    expect(screen.getByText('Debug tools are only available in the desktop app')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Reset' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('VersionBadge', () => {
  it('ten quick taps unlock debug mode, the hint counts down from the fifth, a pause starts over', () => {
    vi.useFakeTimers();
    localStorage.removeItem(DEBUG_KEY);
    render(
      <I18nProvider>
        <VersionBadge />
      </I18nProvider>,
    );
    const badge = screen.getByRole('button', { name: 'dev' });
    for (let i = 0; i < 4; i++) fireEvent.click(badge);
    act(() => vi.advanceTimersByTime(1_500));
    for (let i = 0; i < 5; i++) fireEvent.click(badge);
    expect(screen.getByText('5 more taps')).toBeTruthy();
    for (let i = 0; i < 5; i++) fireEvent.click(badge);
    expect(localStorage.getItem(DEBUG_KEY)).toBe('1');
    const opened = vi.fn();
    window.addEventListener(OPEN_DEBUG_EVENT, opened);
    fireEvent.click(screen.getByRole('button', { name: 'Debug' }));
    fireEvent.click(badge);
    expect(opened).toHaveBeenCalledTimes(2);
    window.removeEventListener(OPEN_DEBUG_EVENT, opened);
  });
});
