import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../i18n';
import { getDesktopManifest } from './desktopManifest';
import { InstallGuide } from './InstallGuide';
import { DOWNLOAD_PAGE_URL, DOWNLOADS_URL } from './installModel';

// The install guide on a fixed user agent and a fake manifest: the link before and after the manifest,
// the wait that reloads when the user comes back, and the check button.

vi.mock('./desktopManifest', () => ({ getDesktopManifest: vi.fn() }));
const manifestApi = vi.mocked(getDesktopManifest);

const WINDOWS = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36';
let release!: (m: unknown) => void;

beforeEach(() => {
  localStorage.setItem('vyagent.portal.lang', 'en');
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(WINDOWS);
  manifestApi.mockReset().mockImplementation(() => new Promise((r) => (release = r as typeof release)));
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const mount = (onReload: () => Promise<void>) =>
  render(
    <I18nProvider>
      <InstallGuide onReload={onReload} onManual={() => {}} />
    </I18nProvider>,
  );
const link = () => document.querySelector('.install-guide-download') as HTMLAnchorElement;

it('points at the download page until the manifest names the installer', async () => {
  mount(async () => {});
  expect(link().getAttribute('href')).toBe(DOWNLOAD_PAGE_URL);
  expect(link().hasAttribute('download')).toBe(false);
  expect(link().textContent).toBe('Go to downloads');
  await act(async () => release({ latest: { version: '2.0.0' }, files: { 'windows-x64': { setup: 'w/setup.exe' } } }));
  expect(link().getAttribute('href')).toBe(DOWNLOADS_URL + '/w/setup.exe');
  expect(link().hasAttribute('download')).toBe(true);
  expect(link().textContent).toBe('Download for Windows');
  expect(screen.getByText('Latest v2.0.0')).toBeTruthy();
  expect(screen.getByText('Detected: Windows')).toBeTruthy();
});

it('after the download, coming back to the tab reloads; the check button waits for its reload, failed or not', async () => {
  let finish!: (ok: boolean) => void;
  const onReload = vi.fn(() => new Promise<void>((resolve, reject) => (finish = (ok) => (ok ? resolve() : reject(new Error('down'))))));
  mount(onReload);
  act(() => document.dispatchEvent(new Event('visibilitychange')));
  expect(onReload).not.toHaveBeenCalled();
  link().addEventListener('click', (e) => e.preventDefault());
  fireEvent.click(link());
  expect(screen.getByRole('status').textContent).toContain('Waiting for this computer');
  act(() => document.dispatchEvent(new Event('visibilitychange')));
  expect(onReload).toHaveBeenCalledTimes(1);
  await act(async () => finish(true));

  const check = screen.getByRole('button', { name: /Already installed/ }) as HTMLButtonElement;
  fireEvent.click(check);
  expect(check.disabled).toBe(true);
  expect(check.textContent).toBe('Checking…');
  await act(async () => finish(false));
  expect(check.disabled).toBe(false);
  expect(check.textContent).toBe('Already installed? Check again');
});
