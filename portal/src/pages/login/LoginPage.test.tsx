import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../i18n';
import { getCaptcha, getCodeStatus, resetPassword, sendEmailCode, sendSmsCode } from '../../lib/hub/accountApi';
import { HubError } from '../../lib/hub/request';
import { AuthContext, type AuthValue, type SessionNotice } from '../../context/auth/authContext';
import { LoginPage } from './LoginPage';
import { LOGIN_PREFS_KEY } from './loginPrefs';

// The sign-in page against a fake Hub client and a fake authentication context, on fake timers: which
// fields each mode shows, the captcha and code-sending flow, the resend wait, remembered choices and where
// a sign-in leads.

vi.mock('../../lib/hub/accountApi', () => ({
  getCodeStatus: vi.fn(),
  getCaptcha: vi.fn(),
  sendSmsCode: vi.fn(),
  sendEmailCode: vi.fn(),
  resetPassword: vi.fn(),
}));

const codeStatus = vi.mocked(getCodeStatus);
const captchaApi = vi.mocked(getCaptcha);
const smsApi = vi.mocked(sendSmsCode);
const emailApi = vi.mocked(sendEmailCode);
const resetApi = vi.mocked(resetPassword);

function fakeAuth(over: Partial<AuthValue> = {}): AuthValue {
  return {
    user: null,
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

function mount(auth = fakeAuth()) {
  const view = render(
    <I18nProvider>
      <AuthContext.Provider value={auth}>
        <LoginPage />
      </AuthContext.Provider>
    </I18nProvider>,
  );
  return { ...view, auth };
}

const flush = () => act(async () => {
  await vi.advanceTimersByTimeAsync(0);
});
const elapse = (ms: number) => act(async () => {
  await vi.advanceTimersByTimeAsync(ms);
});
const type = (name: string, value: string) => fireEvent.change(document.querySelector(`input[name="${name}"]`)!, { target: { value } });
const click = (text: string | RegExp) => fireEvent.click(screen.getByRole('button', { name: text }));
const tab = (text: string) => fireEvent.click(screen.getByRole('tab', { name: text }));
const fieldNames = () => [...document.querySelectorAll('form input')].map((i) => i.getAttribute('name'));
const submitButton = () => document.querySelector<HTMLButtonElement>('.login-submit')!;
const sendButton = () => document.querySelector<HTMLButtonElement>('.code-send')!;
const message = () => document.querySelector('.msg-ok, .msg-err')?.textContent ?? null;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  localStorage.setItem('vyagent.portal.lang', 'en');
  localStorage.setItem('vyagent.deviceId', 'device_1234');
  window.history.replaceState(null, '', '/login');
  codeStatus.mockReset().mockResolvedValue({ captchaRequired: false });
  captchaApi.mockReset().mockResolvedValue({ captchaId: 'cap1', svg: '<svg xmlns="http://www.w3.org/2000/svg"/>' });
  smsApi.mockReset().mockResolvedValue({ debugCode: '123456' });
  emailApi.mockReset().mockResolvedValue({});
  resetApi.mockReset().mockResolvedValue(null);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the form per mode and method', () => {
  it.each([
    ['Sign in', 'Email', ['email', 'password']],
    ['Sign in', 'Password', ['phone', 'password']],
    ['Sign in', 'SMS code', ['phone', 'code']],
    ['Sign up', 'Email', ['email', 'code', 'password', 'nickname']],
    ['Sign up', 'Phone', ['phone', 'code', 'password', 'nickname']],
  ])('%s by %s shows %j', async (tabName, method, fields) => {
    mount();
    await flush();
    tab(tabName);
    click(method);
    expect(fieldNames()).toEqual(fields);
  });

  it('the tabs are one Tab stop: the arrows (wrapping), Home and End choose the form and take the focus', async () => {
    mount();
    await flush();
    const stops = () => screen.getAllByRole('tab').filter((t) => t.tabIndex === 0).map((t) => t.textContent);
    expect(stops()).toEqual(['Sign in']);
    click('SMS code');
    screen.getByRole('tab', { name: 'Sign in' }).focus();
    const signUp = ['email', 'code', 'password', 'nickname'];
    const signIn = ['email', 'password'];
    // Each choice starts from the e-mail method, as a click on the tab does.
    for (const [key, name, fields] of [
      ['ArrowRight', 'Sign up', signUp],
      ['ArrowRight', 'Sign in', signIn],
      ['ArrowLeft', 'Sign up', signUp],
      ['Home', 'Sign in', signIn],
      ['End', 'Sign up', signUp],
    ] as const) {
      fireEvent.keyDown(document.activeElement!, { key });
      expect([document.activeElement?.textContent, stops(), fieldNames(), screen.getByRole('tabpanel', { name }).id]).toEqual([name, [name], fields, 'login-panel']);
    }
    expect(screen.getByRole('tab', { name: 'Sign up' }).getAttribute('aria-controls')).toBe('login-panel');
  });

  it('the reset form selects no tab and leaves Sign in the Tab stop, from which the arrows reach either form', async () => {
    mount();
    await flush();
    click('Forgot password?');
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((t) => [t.textContent, t.getAttribute('aria-selected'), t.tabIndex])).toEqual([
      ['Sign in', 'false', 0],
      ['Sign up', 'false', -1],
    ]);
    expect(screen.queryByRole('tabpanel')).toBeNull();
    tabs[0]!.focus();
    fireEvent.keyDown(tabs[0]!, { key: 'ArrowRight' });
    expect([document.activeElement, tabs[1]!.getAttribute('aria-selected'), fieldNames()]).toEqual([tabs[1], 'true', ['email', 'code', 'password', 'nickname']]);
  });

  it('enables the submit button only once the method has what it needs', async () => {
    mount();
    await flush();
    click('SMS code');
    expect(submitButton().disabled).toBe(true);
    type('phone', '12345678901'); // second digit 2
    type('code', '111111');
    expect(submitButton().disabled).toBe(true);
    type('phone', ' 13912345678 ');
    expect(submitButton().disabled).toBe(false);
    type('code', '   ');
    expect(submitButton().disabled).toBe(true);
  });
});

describe('sending a code', () => {
  it('refuses an invalid phone without asking the Hub', async () => {
    mount();
    await flush();
    click('SMS code');
    type('phone', '1391234567'); // ten digits
    click('Send code');
    await flush();
    expect(message()).toBe('Please enter a valid phone number');
    expect(smsApi).not.toHaveBeenCalled();
  });

  it('asks for the captcha status 200 ms after the need for a code and shows the captcha', async () => {
    codeStatus.mockResolvedValue({ captchaRequired: true });
    mount();
    await flush();
    click('SMS code');
    await elapse(199);
    expect(codeStatus).not.toHaveBeenCalled();
    await elapse(1);
    expect(codeStatus).toHaveBeenCalledWith(expect.any(String), 'device_1234');
    expect(fieldNames()).toEqual(['phone', 'captcha', 'code']);

    // Without the captcha's text nothing is sent.
    type('phone', '13912345678');
    click('Send code');
    await flush();
    expect(message()).toBe('Please enter the captcha');
    expect(smsApi).not.toHaveBeenCalled();
  });

  it('a wrong captcha shows the Hub\'s refusal, clears the text and fetches a new picture', async () => {
    codeStatus.mockResolvedValue({ captchaRequired: true });
    smsApi.mockRejectedValue(new HubError('bad captcha', { code: 'captcha_invalid', status: 400 }));
    mount();
    await flush();
    click('SMS code');
    await elapse(200);
    expect(captchaApi).toHaveBeenCalledTimes(1);
    type('phone', '13912345678');
    type('captcha', 'abcd');
    click('Send code');
    await flush();
    expect(smsApi).toHaveBeenCalledWith(expect.any(String), {
      phone: '13912345678',
      purpose: 'login',
      captchaId: 'cap1',
      captcha: 'abcd',
      clientId: 'device_1234',
    });
    expect(message()).toBe('Invalid or expired captcha');
    expect((document.querySelector('input[name="captcha"]') as HTMLInputElement).value).toBe('');
    expect(captchaApi).toHaveBeenCalledTimes(2);
    expect(sendButton().textContent).toBe('Send code');
  });

  it('shows the debug code and waits 60 s before another send', async () => {
    mount();
    await flush();
    tab('Sign up');
    type('email', 'new@example.com');
    emailApi.mockResolvedValue({ debugCode: '654321' });
    click('Send code');
    await flush();
    expect(emailApi).toHaveBeenCalledWith(expect.any(String), { email: 'new@example.com', purpose: 'register', clientId: 'device_1234' });
    expect(message()).toBe('Code sent (debug: 654321)');
    expect(sendButton().textContent).toBe('Resend in 60s');
    expect(sendButton().disabled).toBe(true);
    await elapse(59_000);
    expect(sendButton().textContent).toBe('Resend in 1s');
    await elapse(1_000);
    expect(sendButton().textContent).toBe('Send code');
    expect(sendButton().disabled).toBe(false);
  });
});

describe('submitting', () => {
  it('resetting from the phone method returns to phone-and-password sign-in with the fields cleared', async () => {
    mount();
    await flush();
    click('Password');
    click('Forgot password?');
    expect(screen.getByRole('button', { name: 'Phone number', pressed: true })).toBeTruthy();
    type('phone', '13912345678');
    type('code', ' 222222 ');
    type('password', 'new pass ');
    fireEvent.submit(document.querySelector('form')!);
    await flush();
    expect(resetApi).toHaveBeenCalledWith(expect.any(String), { phone: '13912345678', code: '222222', newPassword: 'new pass ' });
    expect(message()).toBe('Password reset. Please sign in with your new password.');
    expect(fieldNames()).toEqual(['phone', 'password']);
    expect(screen.getByRole('button', { name: 'Password', pressed: true })).toBeTruthy();
    expect((document.querySelector('input[name="password"]') as HTMLInputElement).value).toBe('');
  });

  it.each([
    [true, '/settings'],
    [false, '/workspace'],
  ])('an SMS sign-in with autoRegistered %s goes to %s', async (autoRegistered, path) => {
    const { auth } = mount(fakeAuth({ login: vi.fn(async () => ({ autoRegistered })) }));
    await flush();
    click('SMS code');
    type('phone', '13912345678');
    type('code', '123456');
    fireEvent.submit(document.querySelector('form')!);
    await flush();
    expect(auth.login).toHaveBeenCalledWith({ phone: '13912345678', code: '123456' }, expect.any(String));
    expect(window.location.pathname).toBe(path);
  });

  it('leaves out a nickname of blanks and keeps the form after a refusal', async () => {
    const register = vi.fn(async () => {
      throw new HubError('exists', { code: 'email_exists', status: 409 });
    });
    mount(fakeAuth({ register }));
    await flush();
    tab('Sign up');
    type('email', 'a@b.co');
    type('code', '1');
    type('password', 'secret');
    type('nickname', '   ');
    fireEvent.submit(document.querySelector('form')!);
    await flush();
    expect(register).toHaveBeenCalledWith({ email: 'a@b.co', password: 'secret', emailCode: '1' }, expect.any(String));
    expect(message()).toBe('This email is already registered');
    expect(window.location.pathname).toBe('/login');
    expect((document.querySelector('input[name="nickname"]') as HTMLInputElement).maxLength).toBe(32);
  });

  it('shows a session notice once and clears it', async () => {
    const clearSessionNotice = vi.fn();
    mount(fakeAuth({ sessionNotice: 'account_disabled' as SessionNotice, clearSessionNotice }));
    await flush();
    expect(message()).toBe('This account has been disabled, please contact the administrator');
    expect(clearSessionNotice).toHaveBeenCalledTimes(1);
  });
});

describe('remembered choices', () => {
  it('restores the method and identifiers, and an emptied field keeps the stored value', async () => {
    localStorage.setItem(LOGIN_PREFS_KEY, JSON.stringify({ method: 'sms', phone: '13912345678', email: 'a@b.co' }));
    mount();
    await flush();
    expect(screen.getByRole('button', { name: 'SMS code', pressed: true })).toBeTruthy();
    expect((document.querySelector('input[name="phone"]') as HTMLInputElement).value).toBe('13912345678');
    click('Email');
    type('email', '');
    type('email', '  c@d.co ');
    type('email', '');
    expect(JSON.parse(localStorage.getItem(LOGIN_PREFS_KEY)!)).toEqual({ method: 'email', phone: '13912345678', email: 'c@d.co' });
  });

  it.each(['[1,2]', '"text"', '{broken', 'null'])('reads %s as nothing remembered', async (stored) => {
    localStorage.setItem(LOGIN_PREFS_KEY, stored);
    mount();
    await flush();
    expect(screen.getByRole('button', { name: 'Email', pressed: true })).toBeTruthy();
  });
});
