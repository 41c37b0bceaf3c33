import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The desktop's Hub address field. Desktop mode is fixed when the modules load, so they are loaded afresh
// with the desktop's globals in place.

vi.mock('../../lib/hub/accountApi', () => ({
  getCodeStatus: vi.fn(async () => ({ captchaRequired: false })),
  getCaptcha: vi.fn(),
  sendSmsCode: vi.fn(async () => ({})),
  sendEmailCode: vi.fn(),
  resetPassword: vi.fn(),
}));

const w = window as unknown as Record<string, unknown>;

async function mountDesktop() {
  vi.resetModules();
  w.__VY_MODE__ = 'desktop';
  const [{ I18nProvider }, { AuthContext }, { LoginPage }, { getHubBaseUrl }, api] = await Promise.all([
    import('../../i18n'),
    import('../../context/auth/authContext'),
    import('./LoginPage'),
    import('../../lib/hub/session'),
    import('../../lib/hub/accountApi'),
  ]);
  const login = vi.fn(async () => ({ autoRegistered: false }));
  const auth = { user: null, loading: false, sessionNotice: null, clearSessionNotice: vi.fn(), linkIssue: null, linkVersion: 0, refresh: vi.fn(), retryLink: vi.fn(), login, register: vi.fn(), logout: vi.fn() };
  render(
    <I18nProvider>
      <AuthContext.Provider value={auth}>
        <LoginPage />
      </AuthContext.Provider>
    </I18nProvider>,
  );
  await act(async () => {});
  return { login, current: getHubBaseUrl(), smsApi: vi.mocked(api.sendSmsCode), statusApi: vi.mocked(api.getCodeStatus) };
}

const input = (name: string) => document.querySelector<HTMLInputElement>(`input[name="${name}"]`)!;
const type = (name: string, value: string) => fireEvent.change(input(name), { target: { value } });
const submit = () => act(async () => {
  fireEvent.submit(document.querySelector('form')!);
});

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('vyagent.portal.lang', 'en');
  window.history.replaceState(null, '', '/login');
});
afterEach(() => {
  cleanup();
  delete w.__VY_MODE__;
});

describe('the Hub address in the desktop', () => {
  it.each([
    ['http://127.0.0.1:9/', 'http://127.0.0.1:9'],
    ['', null],
  ])('%j signs in at %s (null: the current Hub)', async (typed, expected) => {
    const { login, current } = await mountDesktop();
    expect(input('hubUrl').value).toBe(current);
    type('hubUrl', typed);
    type('email', 'a@b.co');
    type('password', 'pw');
    await submit();
    expect(login).toHaveBeenCalledWith({ email: 'a@b.co', password: 'pw' }, expected ?? current);
  });

  it('refuses an address without http(s): nothing is sent, not even a code', async () => {
    const { login, smsApi, statusApi } = await mountDesktop();
    type('hubUrl', 'hub.example.com');
    type('email', 'a@b.co');
    type('password', 'pw');
    await submit();
    expect(login).not.toHaveBeenCalled();
    expect(document.querySelector('.msg-err')?.textContent).toBe('Enter a full service address starting with http:// or https://');

    fireEvent.click(document.querySelectorAll<HTMLButtonElement>('.login-method')[2]!); // SMS code
    type('phone', '13912345678');
    fireEvent.click(document.querySelector('.code-send')!);
    await act(async () => new Promise((r) => setTimeout(r, 300)));
    expect(smsApi).not.toHaveBeenCalled();
    expect(statusApi).not.toHaveBeenCalled();
  });

  it('remembers the typed address once the typing rests', async () => {
    await mountDesktop();
    type('hubUrl', ' https://hub.mine.example ');
    await act(async () => new Promise((r) => setTimeout(r, 120)));
    expect(JSON.parse(localStorage.getItem('vyagent.portal.loginPrefs')!).hubUrl).toBe('https://hub.mine.example');
  });
});
