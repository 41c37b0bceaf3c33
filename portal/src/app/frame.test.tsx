import { act, cleanup, render, renderHook, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../i18n';
import { applyDesktopFrame, bootReady, desktopPlatform } from './boot';
import { ThemeProvider, useTheme } from '../context/theme';

const root = document.documentElement;
const w = window as unknown as Record<string, unknown>;

/** A system colour scheme the test can change. */
function systemScheme(dark: boolean) {
  const listeners = new Set<(e: { matches: boolean }) => void>();
  const query = {
    matches: dark,
    addEventListener: (_: string, cb: (e: { matches: boolean }) => void) => listeners.add(cb),
    removeEventListener: (_: string, cb: (e: { matches: boolean }) => void) => listeners.delete(cb),
  };
  window.matchMedia = vi.fn().mockReturnValue(query) as unknown as typeof window.matchMedia;
  return (next: boolean) => {
    query.matches = next;
    listeners.forEach((cb) => cb({ matches: next }));
  };
}

beforeEach(() => {
  root.className = '';
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  for (const g of ['__VY_SHELL__', '__VY_MODE__', '__VY_PLATFORM__', '__VY_HTTP__', '__VY_API_KEY__', '__vyBootReady']) delete w[g];
  delete (window as { matchMedia?: unknown }).matchMedia;
  window.history.replaceState(null, '', '/');
});

describe('ThemeProvider', () => {
  const wrapper = ({ children }: { children: ReactNode }) => <ThemeProvider>{children}</ThemeProvider>;

  it('follows the system until the user chooses, then keeps the choice', () => {
    const setSystem = systemScheme(true);
    const { result } = renderHook(() => useTheme(), { wrapper });
    expect([result.current.theme, result.current.explicit]).toEqual(['dark', false]);
    expect([root.classList.contains('dark'), root.style.colorScheme]).toEqual([true, 'dark']);
    act(() => setSystem(false));
    expect(result.current.theme).toBe('light');
    act(() => result.current.toggle());
    expect([result.current.theme, result.current.explicit]).toEqual(['dark', true]);
    expect(localStorage.getItem('vyagent.portal.theme')).toBe('dark');
    act(() => setSystem(false));
    expect(result.current.theme).toBe('dark');
    act(() => result.current.followSystem());
    expect([result.current.theme, result.current.explicit]).toEqual(['light', false]);
    expect(localStorage.getItem('vyagent.portal.theme')).toBeNull();
    expect(root.classList.contains('dark')).toBe(false);
  });

  it('starts from the saved theme whatever the system says', () => {
    systemScheme(true);
    localStorage.setItem('vyagent.portal.theme', 'light');
    const { result } = renderHook(() => useTheme(), { wrapper });
    expect([result.current.theme, result.current.explicit]).toEqual(['light', true]);
  });

  it('works without media queries or storage', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    const { result } = renderHook(() => useTheme(), { wrapper });
    expect(result.current.theme).toBe('light');
    act(() => result.current.setTheme('dark'));
    expect(result.current.theme).toBe('dark');
  });

  it('refuses use outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const quiet = (e: ErrorEvent) => e.preventDefault(); // React reports the render error to the page too
    window.addEventListener('error', quiet);
    expect(() => renderHook(() => useTheme())).toThrow('useTheme 必须在 ThemeProvider 内使用');
    window.removeEventListener('error', quiet);
  });
});

describe('desktop frame', () => {
  it.each([
    ['windows', 'anything', ['is-desktop', 'is-windows']],
    ['', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', ['is-desktop', 'is-macos']],
    ['', 'Mozilla/5.0 (X11; Linux x86_64)', ['is-desktop']],
  ])('platform %j with user agent %j', (platform, agent, classes) => {
    if (platform) w.__VY_PLATFORM__ = platform;
    vi.spyOn(window.navigator, 'userAgent', 'get').mockReturnValue(agent);
    applyDesktopFrame();
    expect([...root.classList].sort()).toEqual([...classes].sort());
    expect(desktopPlatform()).toBe(platform || (agent.includes('Mac') ? 'macos' : ''));
  });

  it('keeps the title "VYAgent" whatever the language provider sets', async () => {
    applyDesktopFrame();
    expect(document.title).toBe('VYAgent');
    render(
      <I18nProvider>
        <p>x</p>
      </I18nProvider>,
    );
    await vi.waitFor(() => expect(document.documentElement.lang).not.toBe(''));
    await vi.waitFor(() => expect(document.title).toBe('VYAgent'));
  });

  it('bootReady asks the splash to go when the entry page offers it, and is harmless otherwise', () => {
    expect(() => bootReady()).not.toThrow();
    const ready = vi.fn();
    window.__vyBootReady = ready;
    bootReady();
    expect(ready).toHaveBeenCalledTimes(1);
  });
});

describe('once-per-page start-up steps', () => {
  beforeEach(() => {
    vi.resetModules();
  });

  it('pauses animations exactly while the page is hidden', async () => {
    const { pauseAnimationsWhenHidden } = await import('./animationPause');
    let hidden = true;
    vi.spyOn(document, 'hidden', 'get').mockImplementation(() => hidden);
    pauseAnimationsWhenHidden();
    pauseAnimationsWhenHidden();
    expect(root.classList.contains('cq-anim-paused')).toBe(true);
    hidden = false;
    document.dispatchEvent(new Event('visibilitychange'));
    expect(root.classList.contains('cq-anim-paused')).toBe(false);
    window.dispatchEvent(new Event('blur'));
    expect(root.classList.contains('cq-anim-paused')).toBe(false);
    hidden = true;
    window.dispatchEvent(new Event('blur'));
    expect(root.classList.contains('cq-anim-paused')).toBe(true);
    hidden = false;
    window.dispatchEvent(new Event('focus'));
    expect(root.classList.contains('cq-anim-paused')).toBe(false);
  });

  it('a browser asks for notification permission at the first gesture, once', async () => {
    const requestPermission = vi.fn().mockResolvedValue('granted');
    vi.stubGlobal('Notification', { permission: 'default', requestPermission });
    const { requestAttentionPermission } = await import('./attentionPermission');
    requestAttentionPermission();
    requestAttentionPermission();
    expect(requestPermission).not.toHaveBeenCalled();
    document.dispatchEvent(new KeyboardEvent('keydown'));
    document.dispatchEvent(new Event('pointerdown'));
    expect(requestPermission).toHaveBeenCalledTimes(1);
    vi.unstubAllGlobals();
  });

  it('the desktop asks its own notification service and ignores its failure', async () => {
    const invoke = vi.fn().mockRejectedValue('unsupported');
    w.__VY_SHELL__ = { invoke };
    const { requestAttentionPermission } = await import('./attentionPermission');
    requestAttentionPermission();
    expect(invoke).toHaveBeenCalledWith('attention_request_permission');
  });
});

describe('provider stack and frame', () => {
  // The routes' chunks are transformed once here, outside the tests' own waits: under load the first
  // transform of the console's code alone can take longer than a test should wait for a page.
  beforeAll(async () => {
    await Promise.all([import('./routes/LocalShell'), import('./routes/LoginRoute'), import('./routes/LocalConsoleRoute')]);
  }, 120_000);

  beforeEach(() => {
    vi.resetModules();
    vi.doMock('../update', () => ({
      UpdateDialog: () => <i data-testid="update-dialog" />,
    }));
    vi.doMock('../bubble/web/OpenTargetListener', () => ({ OpenTargetListener: () => <i data-testid="open-target" /> }));
    vi.doMock('../bubble/web/WebBubble', () => ({ WebBubble: () => <i data-testid="web-bubble" /> }));
  });

  afterEach(() => {
    vi.doUnmock('../update');
    vi.doUnmock('../bubble/web/OpenTargetListener');
    vi.doUnmock('../bubble/web/WebBubble');
  });

  async function mount(path: string) {
    window.history.replaceState(null, '', path);
    const { AppProviders } = await import('./AppProviders');
    const { I18nProvider: Provider, loadDictionary } = await import('../i18n');
    // The page preloads its language beside the main bundle; the modules were reset, so fetch it again.
    await loadDictionary('en');
    return render(
      <Provider>
        <AppProviders />
      </Provider>,
    );
  }

  it('in a browser: the sign-in page, the in-page bubble, the splash dismissed', async () => {
    const ready = vi.fn();
    window.__vyBootReady = ready;
    const { container } = await mount('/jobs');
    // The page's chunk arrives on first use; a busy machine can take a while to load it in the test's page.
    await vi.waitFor(() => expect(container.querySelector('[data-page="login"]')).not.toBeNull());
    expect(screen.getByTestId('web-bubble')).toBeTruthy();
    expect(screen.getByTestId('update-dialog')).toBeTruthy();
    expect(screen.getByTestId('open-target')).toBeTruthy();
    // The splash goes once the sign-in state is known, which may come just after the page shows.
    await vi.waitFor(() => expect(ready).toHaveBeenCalled());
  });

  it('in the desktop with a local node: the local console, no in-page bubble, old routes redirected', async () => {
    Object.assign(w, {
      __VY_SHELL__: { invoke: vi.fn().mockResolvedValue(null), listen: vi.fn(() => () => {}) },
      __VY_HTTP__: 'http://127.0.0.1:9',
      __VY_API_KEY__: 'k',
    });
    vi.stubGlobal('fetch', vi.fn(() => new Promise(() => {})));
    const length = window.history.length;
    const { container } = await mount('/fleets/abc');
    expect(window.location.pathname).toBe('/workspace');
    expect(window.history.length).toBe(length);
    // The page's chunk (with the console) arrives on first use.
    await vi.waitFor(() => expect(container.querySelector('[data-page="localShell"]')).not.toBeNull());
    expect(screen.queryByTestId('web-bubble')).toBeNull();
    vi.unstubAllGlobals();
  });
});
