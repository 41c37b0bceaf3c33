import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../i18n';
import type { UpdateInfo, UpdateProgress } from '../lib/desktop';
import { UpdateDialog } from './UpdateDialog';
import { UPDATE_FIRST_CHECK_MS } from './updateChecker';
import { readUpdateSnooze, rememberInstalledVersion, UPDATE_INSTALLED_KEY } from './updateSnooze';

const w = window as unknown as Record<string, unknown>;
const RELEASE: UpdateInfo = { version: '0.3.26', notes: '修复若干问题' };

/**
 * The desktop shell as the page sees it: native commands answered by `answers` (a function, a value, or
 * an Error to reject with), and events the test sends with `emit`.
 */
function fakeShell(answers: Record<string, unknown>, running = '0.3.25') {
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  const invoke = vi.fn(async (cmd: string) => {
    if (cmd === 'app_version') return running;
    const answer = answers[cmd];
    const value = typeof answer === 'function' ? await (answer as () => unknown)() : answer;
    if (value instanceof Error) throw value.message;
    return value ?? null;
  });
  const listen = vi.fn(async (event: string, handler: (p: unknown) => void) => {
    if (!handlers.has(event)) handlers.set(event, new Set());
    handlers.get(event)!.add(handler);
    return () => handlers.get(event)!.delete(handler);
  });
  w.__VY_SHELL__ = { invoke, listen };
  const emit = (event: string, payload: unknown = null) => act(() => handlers.get(event)?.forEach((h) => h(payload)));
  const calls = (cmd: string) => invoke.mock.calls.filter((c) => c[0] === cmd).length;
  return { invoke, emit, calls, listening: (event: string) => (handlers.get(event)?.size ?? 0) > 0 };
}

function mount() {
  return render(
    <I18nProvider>
      <UpdateDialog />
    </I18nProvider>,
  );
}

const progress = (version: string, phase: UpdateProgress['phase'], downloaded: number, total: number | null): UpdateProgress => ({
  version,
  phase,
  downloaded,
  total,
});
const button = (name: string) => screen.getByRole('button', { name });

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('vyagent.portal.lang', 'en');
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete w.__VY_SHELL__;
});

// The dialog widget is fetched on first showing; loaded here once, it arrives within the tests' fake time.
beforeAll(() => import('../ui/widgets/Modal'));

describe('UpdateDialog', () => {
  it('the automatic check offers the release with its notes and progress; Later snoozes it and drops the preload', async () => {
    vi.useFakeTimers();
    const shell = fakeShell({ check_for_update: RELEASE });
    mount();
    await act(() => vi.advanceTimersByTimeAsync(UPDATE_FIRST_CHECK_MS));
    expect(screen.getByText('Version 0.3.26 is ready. The app restarts automatically after installing; running tasks are unaffected.')).toBeTruthy();
    expect(document.querySelector('.update-notes')?.textContent).toBe('修复若干问题');
    expect(shell.calls('download_update')).toBe(1);

    // Progress of another version is not this release's.
    shell.emit('vy://update-progress', progress('0.3.27', 'downloading', 100, 1000));
    expect(screen.queryByRole('progressbar')).toBeNull();
    shell.emit('vy://update-progress', progress('0.3.26', 'downloading', 1_024_000, 2_048_000));
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('50');

    fireEvent.click(button('Remind me later'));
    expect(document.querySelector('.update-dialog')).toBeNull();
    expect(readUpdateSnooze()?.version).toBe('0.3.26');
    expect(shell.calls('clear_pending_update')).toBe(1);
  });

  it('Update now installs; a failed install says so, keeps the offer and leaves no installed record', async () => {
    let reject: (e: unknown) => void = () => {};
    const shell = fakeShell({ install_update: () => new Promise((_, r) => (reject = r)) });
    mount();
    await vi.waitFor(() => expect(shell.listening('vy://check-update')).toBe(true));
    shell.invoke.mockImplementationOnce(async () => RELEASE); // the tray's check
    shell.emit('vy://check-update');
    await screen.findByText('Update now');

    fireEvent.click(button('Update now'));
    expect(screen.getByText('Installing the update. The app restarts automatically — hang on a moment…')).toBeTruthy();
    expect(localStorage.getItem(UPDATE_INSTALLED_KEY)).toBe('0.3.26');
    // While downloading the bar replaces the hint; installing shows both.
    shell.emit('vy://update-progress', progress('0.3.26', 'downloading', 0, null));
    expect(screen.queryByText(/hang on a moment/)).toBeNull();
    expect(screen.getByText('Downloading — 0 KB received')).toBeTruthy();
    // The installing dialog cannot be closed.
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.getByRole('progressbar')).toBeTruthy();

    await act(async () => reject('更新包签名校验失败：signature mismatch'));
    expect(screen.getByRole('alert').textContent).toMatch(/^Update failed\./);
    expect(screen.queryByRole('progressbar')).toBeNull();
    expect(localStorage.getItem(UPDATE_INSTALLED_KEY)).toBeNull();
    expect((button('Update now') as HTMLButtonElement).disabled).toBe(false);
  });

  it('the tray check answers "up to date" when nothing is newer, and says so when the check fails, offer or not', async () => {
    const shell = fakeShell({ check_for_update: null });
    mount();
    await vi.waitFor(() => expect(shell.listening('vy://check-update')).toBe(true));
    shell.emit('vy://check-update');
    await screen.findByText("You're on the latest version");
    fireEvent.click(button('Got it'));
    expect(document.querySelector('.update-dialog')).toBeNull();

    const offline = async () => {
      throw '检查更新失败：网络不可用';
    };
    shell.invoke.mockImplementationOnce(offline);
    shell.emit('vy://check-update');
    // The menu's own check gives the same answer.
    expect((await screen.findByRole('alert')).textContent).toBe('Update check failed. Please try again later.');
    expect(screen.getByRole('dialog', { name: 'Check for updates' })).toBeTruthy();
    expect(console.warn).toHaveBeenCalledWith('[update] 手动检查失败:', '检查更新失败：网络不可用');
    fireEvent.click(button('Got it'));
    expect(document.querySelector('.update-dialog')).toBeNull();

    // With a release on offer, a failed check says the same, and closing it leads back to the offer.
    shell.invoke.mockImplementationOnce(async () => RELEASE);
    shell.emit('vy://check-update');
    await screen.findByText(/Version 0\.3\.26 is ready/);
    shell.invoke.mockImplementationOnce(offline);
    shell.emit('vy://check-update');
    expect((await screen.findByRole('alert')).textContent).toBe('Update check failed. Please try again later.');
    fireEvent.click(button('Got it'));
    expect(screen.getByText(/Version 0\.3\.26 is ready/)).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each([
    ['the new version runs: the installed message shows once', '0.3.26', true],
    ['the old version still runs: no installed message', '0.3.25', false],
  ])('after an install from here, %s', async (_, running, shown) => {
    rememberInstalledVersion('0.3.26');
    const shell = fakeShell({}, running);
    const { unmount } = mount();
    await vi.waitFor(() => expect(shell.calls('app_version')).toBeGreaterThan(0));
    if (shown) {
      await screen.findByText('You are now on v0.3.26, the latest version.');
      fireEvent.click(button('Got it'));
    }
    await act(async () => {});
    expect(document.querySelector('.update-dialog')).toBeNull();
    expect(localStorage.getItem(UPDATE_INSTALLED_KEY)).toBeNull();
    unmount();
    mount();
    await act(async () => {});
    expect(document.querySelector('.update-dialog')).toBeNull();
  });

  it('renders nothing and listens to nothing outside the desktop shell', () => {
    const { container } = mount();
    expect(container.innerHTML).toBe('');
  });
});
