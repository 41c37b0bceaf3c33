import { act, cleanup, fireEvent, render, renderHook, screen, within } from '@testing-library/react';
import { useState, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../i18n';
import type { HubUser } from '../../lib/hub/types';
import { AuthContext, type AuthValue } from '../../context/auth/authContext';
import { DesktopMenu } from '../menus/DesktopMenu';
import { nextMenuIndex } from '../menus/useMenuKeyboard';
import { NotifyContext, type NotifyValue } from '../../context/notify/NotifyProvider';
import { ThemeProvider } from '../../context/theme';
import { AppBarProvider, useAppBar, useSimpleAppBar, type AppBarItem } from '../../context/layout/AppBarProvider';
import { activeTab } from './MobileTabBar';
import { TopBar } from './TopBar';
import { TopbarSlotProvider } from '../../context/layout/TopbarSlotProvider';

// The frame's bars and menus in both widths, with the contexts they read supplied by the test.

const w = window as unknown as Record<string, unknown>;

function screenWidth(mobile: boolean) {
  window.matchMedia = vi.fn().mockReturnValue({ matches: mobile, addEventListener: () => {}, removeEventListener: () => {} }) as never;
}

beforeEach(() => {
  localStorage.clear();
  screenWidth(false);
  window.history.replaceState(null, '', '/workspace');
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  delete (window as { matchMedia?: unknown }).matchMedia;
  for (const g of ['__VY_SHELL__', '__VY_HTTP__', '__VY_API_KEY__']) delete w[g];
});

const user = { id: 'u1', nickname: 'alice', role: 'user' } as HubUser;

function Frame({ children, unread = 0, who = user }: { children: ReactNode; unread?: number; who?: HubUser | null }) {
  const auth = { user: who, logout: vi.fn() } as unknown as AuthValue;
  const notify: NotifyValue = { unread, version: 0, dismissToast: () => {}, refresh: async () => {} };
  return (
    <I18nProvider>
      <ThemeProvider>
        <AuthContext.Provider value={auth}>
          <NotifyContext.Provider value={notify}>
            <AppBarProvider>
              <TopbarSlotProvider>{children}</TopbarSlotProvider>
            </AppBarProvider>
          </NotifyContext.Provider>
        </AuthContext.Provider>
      </ThemeProvider>
    </I18nProvider>
  );
}

describe('useSimpleAppBar', () => {
  it('publishes while mounted, rebuilds only when what is shown changes, withdraws on unmount', () => {
    const items = (label: string): AppBarItem[] => [{ id: 'a', label, onSelect: () => {} }];
    const { result, rerender, unmount } = renderHook(
      ({ label, enabled }: { label: string; enabled: boolean }) => {
        useSimpleAppBar('Jobs', { items: items(label), enabled });
        return useAppBar().config;
      },
      { wrapper: AppBarProvider, initialProps: { label: 'one', enabled: true } },
    );
    const first = result.current!;
    expect(first).toMatchObject({ title: 'Jobs', sections: [{ items: [{ id: 'a', label: 'one' }] }] });
    act(() => first.back!());
    expect(window.location.pathname).toBe('/workspace');

    rerender({ label: 'one', enabled: true }); // new callbacks, same signature
    expect(result.current).toBe(first);
    rerender({ label: 'two', enabled: true });
    expect(result.current!.sections[0].items[0].label).toBe('two');
    rerender({ label: 'two', enabled: false });
    expect(result.current).toBeNull();
    rerender({ label: 'two', enabled: true });
    unmount();
  });
});

describe('the mobile app bar', () => {
  beforeEach(() => screenWidth(true));

  it('reads "VYAgent" while the page published no title', () => {
    render(
      <Frame>
        <TopBar />
      </Frame>,
    );
    expect(document.querySelector('.appbar-title')!.textContent).toBe('VYAgent');
  });

  it('lists the page\'s sections before the frame\'s; picking closes the menu; an item\'s close does not pick it', () => {
    const picked = vi.fn();
    const closed = vi.fn();
    function Page() {
      useSimpleAppBar('Chat', {
        items: [{ id: 'tab', label: 'Tab one', onSelect: picked, onClose: closed }],
      });
      return null;
    }
    function Host() {
      const [shown, setShown] = useState(true);
      return (
        <>
          {shown && <Page />}
          <button onClick={() => setShown(false)}>leave</button>
          <TopBar sections={[{ title: 'System', items: [{ id: 'n', label: 'Notifications', badge: 120, onSelect: () => {} }] }]} />
        </>
      );
    }
    render(
      <Frame unread={120}>
        <Host />
      </Frame>,
    );
    expect(document.querySelector('.appbar-title')!.textContent).toBe('Chat');
    fireEvent.click(screen.getByRole('button', { name: 'Menu' }));
    const menu = screen.getByRole('menu');
    const labels = within(menu)
      .getAllByRole('menuitem')
      .map((el) => el.querySelector('.menu-item-label')!.textContent);
    expect(labels.slice(0, 3)).toEqual(['Tab one', 'Notifications', 'Notifications']); // page, frame, then the account part
    expect(within(menu).getAllByText('99+')).toHaveLength(2);

    fireEvent.click(within(menu).getByRole('button', { name: 'Tab one' }));
    expect(closed).toHaveBeenCalled();
    expect(picked).not.toHaveBeenCalled();
    fireEvent.keyDown(within(menu).getAllByRole('menuitem')[0], { key: 'Enter' });
    expect(picked).toHaveBeenCalled();
    expect(screen.queryByRole('menu')).toBeNull();

    fireEvent.click(screen.getByText('leave'));
    expect(document.querySelector('.appbar-title')!.textContent).toBe('VYAgent');
  });
});

describe('the wide top bar and the account menu', () => {
  it('shows 99+ above 99 unread; keys move through the menu and Escape returns to the trigger', () => {
    render(
      <Frame unread={120}>
        <TopBar />
      </Frame>,
    );
    const trigger = screen.getByRole('button', { name: 'alice' });
    expect(within(trigger).getByText('99+')).toBeTruthy();
    fireEvent.click(trigger);
    const items = [...screen.getByRole('menu').querySelectorAll<HTMLElement>('[role^="menuitem"]')];
    expect(items[0].textContent).toBe('Notifications99+');
    fireEvent.keyDown(document, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(document, { key: 'ArrowUp' });
    expect(document.activeElement).toBe(items[items.length - 1]);
    expect(items[items.length - 1].textContent).toBe('Sign out');
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });

  it('in a browser there is no desktop section and no local console link', () => {
    render(
      <Frame>
        <TopBar />
      </Frame>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'alice' }));
    expect(screen.queryByText('Desktop app')).toBeNull();
    expect(screen.queryByRole('link', { name: /This computer/ })).toBeNull();
    expect(screen.getByRole('link', { name: /Workspace/ }).getAttribute('aria-current')).toBe('page');
  });

  it('signed out in the desktop: the guest menu with the language list', () => {
    const login = vi.fn();
    render(
      <Frame who={null}>
        <TopBar local console onOpenCloud={login} />
      </Frame>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(login).toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(screen.getByRole('menuitemradio', { name: 'English' }).getAttribute('aria-checked')).toBe('true');
    expect(screen.queryByText('Sign out')).toBeNull();
  });
});

describe('the desktop switches', () => {
  it('start from the native state and show what the command answers', async () => {
    const state: Record<string, unknown> = { get_autostart: true, get_keep_awake: null, set_keep_awake: true, set_autostart: null };
    const invoke = vi.fn(async (cmd: string) => state[cmd]);
    w.__VY_SHELL__ = { invoke };
    render(
      <Frame>
        <DesktopMenu />
      </Frame>,
    );
    const autostart = screen.getByRole('menuitemcheckbox', { name: 'Start at login' });
    const keepAwake = screen.getByRole('menuitemcheckbox', { name: 'Keep awake while tasks run' });
    await vi.waitFor(() => expect(autostart.getAttribute('aria-checked')).toBe('true'));
    expect(keepAwake.getAttribute('aria-checked')).toBe('false');

    await act(async () => fireEvent.click(keepAwake));
    expect(invoke).toHaveBeenCalledWith('set_keep_awake', { enabled: true });
    expect(keepAwake.getAttribute('aria-checked')).toBe('true');
    // A failing command answers null: the switch shows off.
    await act(async () => fireEvent.click(autostart));
    expect(invoke).toHaveBeenCalledWith('set_autostart', { enabled: false });
    expect(autostart.getAttribute('aria-checked')).toBe('false');
  });

  it('render nothing in a browser', () => {
    const { container } = render(
      <Frame>
        <DesktopMenu />
      </Frame>,
    );
    expect(container.innerHTML).toBe('');
  });
});

it.each([
  ['ArrowDown', -1, 0],
  ['ArrowDown', 3, 0],
  ['ArrowUp', -1, 3],
  ['ArrowUp', 0, 3],
  ['ArrowUp', 2, 1],
  ['Home', 2, 0],
  ['End', 0, 3],
  ['Tab', 0, null],
])('menu key %s from %i of 4 goes to %s', (key, from, to) => {
  expect(nextMenuIndex(key, from, 4)).toBe(to);
});

it.each([
  ['/', 'workspace'],
  ['/workspace/x', 'workspace'],
  ['/settings/api', 'settings'],
  ['/admin', 'settings'],
  ['/notifications', 'notifications'],
  ['/notifications/1', 'notifications'],
  ['/notificationsx', null],
  ['/jobs', null],
])('the tab bar on %s marks %s', (route, tab) => {
  expect(activeTab(route)).toBe(tab);
});
