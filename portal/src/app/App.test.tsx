import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../i18n';
import type { HubUser } from '../lib/hub/types';
import { App, isPaletteKey } from './App';
import { en } from '../i18n/en';
import { es } from '../i18n/es';
import { ja } from '../i18n/ja';
import { ko } from '../i18n/ko';
import { zh } from '../i18n/zh';
import { zhTW } from '../i18n/zh-TW';
import { AuthContext, type AuthValue, type LinkIssue } from '../context/auth/authContext';
import { openDebugTools } from './debug/debugFlag';
import { NotifyContext, type NotifyValue } from '../context/notify/NotifyProvider';
import { ThemeProvider } from '../context/theme';

// The root component with the authentication and notification contexts supplied by the test.

// The device page itself is tested on its own; here it only has to be the page the route shows.
const crash = vi.hoisted(() => ({ on: false }));
vi.mock('../pages/device/NodeDetailPage', () => ({
  NodeDetailPage: () => {
    if (crash.on) throw new Error('answer without nodes');
    return <div data-page="remoteNode" />;
  },
}));
vi.mock('./palette/usePaletteDevices', () => ({
  usePaletteDevices: () => ({ devices: [], loading: false, error: null, reload: () => {} }),
}));
// This computer's node, as the desktop would have it when a test says so.
const desktop = vi.hoisted(() => ({ local: null as null | { client: unknown; label: string } }));
vi.mock('../console/switcher/useThisComputer', () => ({ useThisComputer: () => desktop.local }));

const notify: NotifyValue = { unread: 0, version: 0, dismissToast: () => {}, refresh: async () => {} };
const user = { id: 'u1', nickname: 'alice', role: 'user' } as HubUser;

function mount(auth: Partial<AuthValue>) {
  const value = { user, loading: false, linkIssue: null, retryLink: vi.fn(async () => {}), ...auth } as AuthValue;
  const tree = (v: AuthValue) => (
    <I18nProvider>
      <ThemeProvider>
        <AuthContext.Provider value={v}>
          <NotifyContext.Provider value={notify}>
            <App />
          </NotifyContext.Provider>
        </AuthContext.Provider>
      </ThemeProvider>
    </I18nProvider>
  );
  const view = render(tree(value));
  return { ...view, update: (next: Partial<AuthValue>) => view.rerender(tree({ ...value, ...next })), value };
}

beforeEach(() => {
  localStorage.clear();
  desktop.local = null;
  window.history.replaceState(null, '', '/workspace');
});

const press = (init: KeyboardEventInit) => {
  const event = new KeyboardEvent('keydown', { cancelable: true, ...init });
  act(() => {
    document.dispatchEvent(event);
  });
  return event;
};
const paletteShown = () => screen.queryByRole('dialog', { name: 'Command palette' }) !== null;
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('App', () => {
  it('Ctrl+P opens the palette instead of printing; Ctrl+Shift+P does not', () => {
    mount({});
    const shifted = new KeyboardEvent('keydown', { key: 'P', ctrlKey: true, shiftKey: true, cancelable: true });
    document.dispatchEvent(shifted);
    expect(shifted.defaultPrevented).toBe(false);
    expect(screen.queryByRole('dialog')).toBeNull();
    const plain = new KeyboardEvent('keydown', { key: 'p', metaKey: true, cancelable: true });
    act(() => {
      document.dispatchEvent(plain);
    });
    expect(plain.defaultPrevented).toBe(true);
    expect(screen.getByRole('dialog', { name: 'Command palette' })).toBeTruthy();
  });

  it('Ctrl+K, the key Help names, opens the palette too; Alt or Shift with it, or another letter, does not', () => {
    mount({});
    for (const init of [{ key: 'k', ctrlKey: true, altKey: true }, { key: 'K', ctrlKey: true, shiftKey: true }, { key: 'j', ctrlKey: true }, { key: 'k' }]) {
      expect(press(init).defaultPrevented).toBe(false);
      expect(paletteShown()).toBe(false);
    }
    expect(press({ key: 'k', ctrlKey: true }).defaultPrevented).toBe(true);
    expect(paletteShown()).toBe(true);
  });

  it('Help names, in every language, a key that opens the palette', () => {
    for (const dict of [zh, zhTW, en, ja, ko, es]) {
      const named = /Ctrl\+([A-Z])/.exec(dict['help.shortcut']);
      expect(named, dict['help.shortcut']).not.toBeNull();
      expect(isPaletteKey({ key: named![1].toLowerCase(), ctrlKey: true, metaKey: false, altKey: false, shiftKey: false })).toBe(true);
    }
  });

  it('signed out in a browser the keys open nothing, then or after the sign-in', () => {
    const { update } = mount({ user: null });
    press({ key: 'p', ctrlKey: true });
    press({ key: 'k', ctrlKey: true });
    update({ user });
    expect(paletteShown()).toBe(false);
  });

  it('signed out in the desktop Ctrl+K opens the palette over this computer\'s chats', () => {
    desktop.local = { client: {}, label: 'This computer' };
    mount({ user: null });
    press({ key: 'k', ctrlKey: true });
    expect(paletteShown()).toBe(true);
  });

  it('the layout has the tab bar on ordinary pages and fills the window on a device page', async () => {
    const { container } = mount({});
    expect(container.querySelector('.layout')!.className).toBe('layout with-tabbar');
    expect(container.querySelector('.tabbar')).not.toBeNull();
    act(() => window.history.pushState(null, '', '/fleets/f1/nodes/n1'));
    act(() => {
      window.dispatchEvent(new PopStateEvent('popstate'));
    });
    expect(container.querySelector('.layout')!.className).toBe('layout');
    expect(container.querySelector('main')!.className).toBe('main main-flush');
    expect(container.querySelector('.tabbar')).toBeNull();
    await waitFor(() => expect(container.querySelector('[data-page="remoteNode"]')).not.toBeNull());
  });

  it('a user who is not an admin sees the denied block on /admin', () => {
    window.history.replaceState(null, '', '/admin/users');
    mount({});
    expect(screen.getByText('System administrator permission required')).toBeTruthy();
  });

  it('the link hint offers a top-up for plan refusals and comes back only for a new issue', () => {
    const issue: LinkIssue = { code: 'subscription_required', reason: '需要订阅' };
    const { update } = mount({ linkIssue: issue });
    expect(screen.getByText(/could not join your account automatically: 需要订阅/)).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Retry' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Top up' }));
    expect(window.location.pathname).toBe('/topup');

    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByText(/could not join/)).toBeNull();
    update({ linkIssue: issue });
    expect(screen.queryByText(/could not join/)).toBeNull();
    const retryLink = vi.fn(async () => {});
    update({ linkIssue: { reason: 'HTTP 500' }, retryLink });
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(retryLink).toHaveBeenCalled();
  });

  it('the debug tools open on the page event only once debug mode is on', async () => {
    mount({});
    act(() => openDebugTools());
    expect(screen.queryByRole('dialog')).toBeNull();
    localStorage.setItem('vyagent.debug', '1');
    act(() => {
      window.dispatchEvent(new Event('vyagent:debug-changed'));
      openDebugTools();
    });
    // Their chunk is fetched when they first open.
    expect(await screen.findByRole('dialog', { name: 'Debug tools' })).toBeTruthy();
  });

  it('a page that fails to render shows the failure in its place; the frame works on and Retry mounts it again', async () => {
    const report = vi.spyOn(console, 'error').mockImplementation(() => {});
    // React's development build also throws the error at the window; jsdom would print it.
    const quiet = (e: ErrorEvent) => e.preventDefault();
    window.addEventListener('error', quiet);
    crash.on = true;
    window.history.replaceState(null, '', '/fleets/f1/nodes/n1');
    const { container } = mount({});
    const shown = await screen.findByRole('alert');
    expect(shown.textContent).toContain('Something went wrong here');
    expect(shown.textContent).toContain('answer without nodes');
    expect(shown.getAttribute('data-boundary')).toBe('page:remoteNode');
    expect(report.mock.calls.some((c) => String(c[0]).startsWith('[render] page:remoteNode'))).toBe(true);
    expect(container.querySelector('.layout')).not.toBeNull();

    crash.on = false;
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(container.querySelector('[data-page="remoteNode"]')).not.toBeNull());

    // Another route clears a shown failure by itself.
    crash.on = true;
    act(() => window.history.pushState(null, '', '/fleets/f1/nodes/n2'));
    act(() => void window.dispatchEvent(new PopStateEvent('popstate')));
    await screen.findByRole('alert');
    crash.on = false;
    act(() => window.history.pushState(null, '', '/notifications'));
    act(() => void window.dispatchEvent(new PopStateEvent('popstate')));
    await waitFor(() => expect(container.querySelector('.render-error')).toBeNull());
    window.removeEventListener('error', quiet);
  });
});
