import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../i18n';
import { changePassword, getCaptcha, getCodeStatus, sendSmsCode, updateMe } from '../../lib/hub/accountApi';
import { HubError } from '../../lib/hub/request';
import { getHubToken, saveHubSession } from '../../lib/hub/session';
import type { HubUser } from '../../lib/hub/types';
import { AuthContext, type AuthValue } from '../../context/auth/authContext';
import { ThemeProvider } from '../../context/theme';
import { SettingsPage } from './SettingsPage';

// The settings page on a fake Hub client and a fake authentication context: tab selection from the route,
// the account tab's rows, avatar checks and nickname save, the password tab's two ways (SMS code or old
// password), its captcha and countdown, and the theme preference. The crop dialog and the billing views
// have their own tests; the other helpers' tab contents are stand-ins here.

vi.mock('../../lib/hub/accountApi', () => ({
  getCodeStatus: vi.fn(),
  getCaptcha: vi.fn(),
  sendSmsCode: vi.fn(),
  changePassword: vi.fn(),
  updateMe: vi.fn(),
}));
vi.mock('./notify/NotifySettingsCard', () => ({ NotifySettingsCard: () => <div data-stub="notify" /> }));
vi.mock('../api/ApiPage', () => ({ ApiPage: (p: { embedded?: boolean }) => <div data-stub="api" data-embedded={String(p.embedded)} /> }));
vi.mock('./billing/AccountBillingView', () => ({ AccountBillingView: (p: { view: string }) => <div data-stub="billing" data-view={p.view} /> }));

const codeStatus = vi.mocked(getCodeStatus);
const captchaApi = vi.mocked(getCaptcha);
const smsApi = vi.mocked(sendSmsCode);
const passwordApi = vi.mocked(changePassword);
const meApi = vi.mocked(updateMe);

const USER: HubUser = { id: 'u_1', email: 'ann@x.test', phone: '13900000001', nickname: 'Ann', avatar: null, plan: 'pro', passwordSet: true };

function fakeAuth(user: HubUser | null, over: Partial<AuthValue> = {}): AuthValue {
  return {
    user,
    loading: false,
    sessionNotice: null,
    clearSessionNotice: vi.fn(),
    linkIssue: null,
    linkVersion: 0,
    refresh: vi.fn(async () => {}),
    retryLink: vi.fn(async () => {}),
    login: vi.fn(async () => ({ autoRegistered: false })),
    register: vi.fn(async () => {}),
    logout: vi.fn(),
    ...over,
  };
}

const flush = () => act(async () => {
  await vi.advanceTimersByTimeAsync(0);
});

async function mount(path: string, user: Partial<HubUser> | null = {}) {
  window.history.replaceState(null, '', path);
  const auth = fakeAuth(user === null ? null : { ...USER, ...user });
  const view = render(
    <I18nProvider>
      <ThemeProvider>
        <AuthContext.Provider value={auth}>
          <SettingsPage />
        </AuthContext.Provider>
      </ThemeProvider>
    </I18nProvider>,
  );
  await flush();
  return { ...view, auth };
}

const selectedTab = () => document.querySelector('.settings-tab.on')?.getAttribute('data-tab');
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const input = (name: string) => document.querySelector(`input[name="${name}"]`) as HTMLInputElement;
const type = (name: string, value: string) => fireEvent.change(input(name), { target: { value } });
const pick = (file: File) => fireEvent.change(document.querySelector('input[data-avatar-input]')!, { target: { files: [file] } });
const fileOf = (type: string, size: number) => {
  const f = new File(['x'], 'pic', { type });
  Object.defineProperty(f, 'size', { value: size });
  return f;
};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  localStorage.clear();
  saveHubSession('http://hub.test', 'tok', 'ann@x.test');
  codeStatus.mockReset().mockResolvedValue({ captchaRequired: false });
  captchaApi.mockReset().mockResolvedValue({ captchaId: 'cap1', svg: '<svg/>' });
  smsApi.mockReset().mockResolvedValue({ debugCode: '123456' });
  passwordApi.mockReset().mockResolvedValue({ token: 'tok2' });
  meApi.mockReset().mockResolvedValue(null);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('tabs', () => {
  it.each([
    ['/settings/usage', 'usage'],
    ['/settings/nosuch', 'account'],
    ['/settings/api', 'api'],
  ])('%s opens the %s tab', async (path, tab) => {
    await mount(path);
    expect(selectedTab()).toBe(tab);
    expect(document.querySelectorAll('.settings-tab')).toHaveLength(7);
  });

  it('clicking a tab navigates: the account tab to /settings, others below it; the route drives the selection back', async () => {
    await mount('/settings/password');
    fireEvent.click(screen.getByRole('tab', { name: 'Usage' }));
    expect(window.location.pathname).toBe('/settings/usage');
    expect(document.querySelector('[data-stub="billing"]')?.getAttribute('data-view')).toBe('usage');
    fireEvent.click(screen.getByRole('tab', { name: 'Account' }));
    expect(window.location.pathname).toBe('/settings');
    expect(selectedTab()).toBe('account');
    fireEvent.click(screen.getByRole('tab', { name: 'Veyra LLM' }));
    expect(document.querySelector('[data-stub="api"]')?.getAttribute('data-embedded')).toBe('true');
    await act(async () => {
      window.history.pushState(null, '', '/settings/notify');
      window.dispatchEvent(new PopStateEvent('popstate'));
    });
    expect(selectedTab()).toBe('notify');
  });

  it('the tab row is one Tab stop: the arrows (wrapping), Home and End choose a tab and take the focus', async () => {
    await mount('/settings/password');
    const tabs = () => screen.getAllByRole('tab');
    expect(tabs().filter((t) => t.tabIndex === 0).map((t) => t.dataset.tab)).toEqual(['password']);
    const press = (key: string) => fireEvent.keyDown(document.activeElement!, { key });
    screen.getByRole('tab', { name: 'Password' }).focus();
    for (const [key, tab, path] of [
      ['ArrowRight', 'notify', '/settings/notify'],
      ['ArrowLeft', 'password', '/settings/password'],
      ['Home', 'account', '/settings'],
      ['ArrowLeft', 'api', '/settings/api'],
      ['ArrowRight', 'account', '/settings'],
      ['End', 'api', '/settings/api'],
    ] as const) {
      press(key);
      expect([selectedTab(), (document.activeElement as HTMLElement).dataset.tab, window.location.pathname]).toEqual([tab, tab, path]);
    }
    expect(tabs().filter((t) => t.tabIndex === 0).map((t) => t.dataset.tab)).toEqual(['api']);
    expect(screen.getByRole('tabpanel', { name: 'Veyra LLM' })).toBeTruthy();
  });

  it('the typed nickname survives a visit to another tab', async () => {
    await mount('/settings');
    type('nickname', 'Annie');
    fireEvent.click(screen.getByRole('tab', { name: 'Preferences' }));
    fireEvent.click(screen.getByRole('tab', { name: 'Account' }));
    expect(input('nickname').value).toBe('Annie');
  });
});

describe('account tab', () => {
  it.each([
    [{ email: null }, ['Phone', 'User ID', 'Plan'], 'A'],
    [{ nickname: null, phone: null, email: 'zed@x.test' }, ['Email', 'User ID', 'Plan'], 'Z'],
    [{ nickname: null, phone: null, email: null, plan: '' }, ['User ID', 'Plan'], 'U'],
  ])('rows and the avatar letter for %j', async (user, keys, letter) => {
    await mount('/settings', user);
    expect([...document.querySelectorAll('.kv-key')].map((k) => k.textContent)).toEqual(keys);
    expect(document.querySelector('.settings-avatar-letter')?.textContent).toBe(letter);
    expect(screen.getByRole('button', { name: 'Upload avatar' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Remove avatar' })).toBeNull();
  });

  it('refuses a file that is no image or is over 10 MiB without opening the crop dialog', async () => {
    await mount('/settings');
    pick(fileOf('text/plain', 10));
    expect(screen.getByRole('alert').textContent).toBe('Please choose an image file');
    pick(fileOf('image/png', 12_000_000));
    expect(screen.getByRole('alert').textContent).toBe('Image is too large — pick one under 10MB');
    expect(document.querySelector('.avatar-modal')).toBeNull();
  });

  it('saves the trimmed nickname, refreshes the user and says so; the unchanged name cannot be saved', async () => {
    const { auth } = await mount('/settings');
    type('nickname', '  Ann  ');
    expect(button('Save').disabled).toBe(true);
    type('nickname', '  Annie ');
    fireEvent.click(button('Save'));
    await flush();
    expect(meApi).toHaveBeenCalledWith('http://hub.test', 'tok', { nickname: 'Annie' });
    expect(auth.refresh).toHaveBeenCalled();
    expect(screen.getByRole('status').textContent).toBe('Nickname saved');
  });

  it('shows the Hub failure of a save and keeps the typed name', async () => {
    meApi.mockRejectedValue(new HubError('昵称最多 32 个字符', { code: 'bad_request', status: 400 }));
    await mount('/settings');
    type('nickname', 'Bob');
    fireEvent.click(button('Save'));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('昵称最多 32 个字符');
    expect(input('nickname').value).toBe('Bob');
    expect(button('Save').disabled).toBe(false);
  });

  it('removing the avatar clears it on the Hub and in this browser', async () => {
    localStorage.setItem('vyagent.portal.avatar', 'data:image/jpeg;base64,AAAA');
    const { auth } = await mount('/settings', { avatar: 'data:image/jpeg;base64,AAAA' });
    fireEvent.click(button('Remove avatar'));
    await flush();
    expect(meApi).toHaveBeenCalledWith('http://hub.test', 'tok', { avatar: null });
    expect(localStorage.getItem('vyagent.portal.avatar')).toBeNull();
    expect(auth.refresh).toHaveBeenCalled();
    expect(screen.getByRole('status').textContent).toBe('Avatar removed');
  });

  it('signs out at once', async () => {
    const { auth } = await mount('/settings');
    fireEvent.click(button('Sign out'));
    expect(auth.logout).toHaveBeenCalledTimes(1);
  });
});

describe('password tab', () => {
  it('a phone user without a password sets one with an SMS code and keeps the new token', async () => {
    await mount('/settings/password', { passwordSet: false });
    expect(document.querySelector('.card-title')?.textContent).toBe('Set password');
    expect(document.querySelector('.settings-notice')?.textContent).toContain('Verify phone 13900000001');
    expect(input('oldPassword')).toBeNull();
    fireEvent.click(button('Send code'));
    await flush();
    expect(smsApi).toHaveBeenCalledWith('http://hub.test', expect.objectContaining({ phone: '13900000001', purpose: 'reset' }));
    expect(screen.getByRole('status').textContent).toBe('Code sent (debug: 123456)');
    type('code', '123456');
    type('newPassword', 'secret1');
    type('confirmPassword', 'secret1');
    fireEvent.click(button('Set password'));
    await flush();
    expect(passwordApi).toHaveBeenCalledWith('http://hub.test', 'tok', { newPassword: 'secret1', code: '123456' });
    expect(getHubToken()).toBe('tok2');
    expect(screen.getByRole('status').textContent).toBe('Password set');
    expect([input('code').value, input('newPassword').value, input('confirmPassword').value]).toEqual(['', '', '']);
  });

  it('a user without a phone gives the old password; different confirmations send nothing', async () => {
    await mount('/settings/password', { phone: null });
    expect(document.querySelector('.card-title')?.textContent).toBe('Change password');
    const submit = button('Change password');
    type('newPassword', 'secret1');
    type('confirmPassword', 'secret1');
    expect(submit.disabled).toBe(true);
    type('oldPassword', 'old-one');
    type('confirmPassword', 'secret2');
    fireEvent.click(submit);
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('The two passwords do not match');
    expect(passwordApi).not.toHaveBeenCalled();
    type('confirmPassword', 'secret1');
    fireEvent.click(submit);
    await flush();
    expect(passwordApi).toHaveBeenCalledWith('http://hub.test', 'tok', { newPassword: 'secret1', oldPassword: 'old-one' });
    expect(screen.getByRole('status').textContent).toBe('Password changed');
  });

  it('after a code is sent the button counts down from 60 once a second and cannot be used meanwhile', async () => {
    await mount('/settings/password');
    fireEvent.click(button('Send code'));
    await flush();
    const send = document.querySelector('.settings-code-send') as HTMLButtonElement;
    expect(send.textContent).toBe('Resend in 60s');
    expect(send.disabled).toBe(true);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
    expect(send.textContent).toBe('Resend in 59s');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(59_000);
    });
    expect(send.textContent).toBe('Send code');
    expect(send.disabled).toBe(false);
    expect(smsApi).toHaveBeenCalledTimes(1);
  });

  it('a code refused for the captcha switches to captcha mode and loads a fresh image; a send needs its text', async () => {
    smsApi.mockRejectedValueOnce(new HubError('图形验证码错误', { code: 'captcha_invalid', status: 400 }));
    await mount('/settings/password');
    fireEvent.click(button('Send code'));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('Invalid or expired captcha'); // the dictionary's text for the code
    expect(input('captcha')).toBeTruthy();
    expect(captchaApi).toHaveBeenCalledTimes(1);
    fireEvent.click(button('Send code'));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('Please enter the captcha');
    expect(smsApi).toHaveBeenCalledTimes(1);
    type('captcha', ' ab12 ');
    fireEvent.click(button('Send code'));
    await flush();
    expect(smsApi).toHaveBeenLastCalledWith('http://hub.test', expect.objectContaining({ captchaId: 'cap1', captcha: 'ab12', purpose: 'reset' }));
  });

  it('asks for the captcha before sending when the Hub now wants one', async () => {
    await mount('/settings/password');
    codeStatus.mockResolvedValue({ captchaRequired: true });
    fireEvent.click(button('Send code'));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('Please enter the captcha');
    expect(smsApi).not.toHaveBeenCalled();
    expect(input('captcha')).toBeTruthy();
  });
});

describe('preferences', () => {
  it('system removes the stored theme and shows as chosen; light stores it', async () => {
    await mount('/settings/preferences');
    const choice = (v: string) => document.querySelector(`[data-theme-choice="${v}"]`) as HTMLButtonElement;
    expect(choice('system').getAttribute('aria-checked')).toBe('true');
    fireEvent.click(choice('light'));
    expect(localStorage.getItem('vyagent.portal.theme')).toBe('light');
    expect(choice('light').getAttribute('aria-checked')).toBe('true');
    fireEvent.click(choice('system'));
    expect(localStorage.getItem('vyagent.portal.theme')).toBeNull();
    expect(choice('system').getAttribute('aria-checked')).toBe('true');
  });
});
