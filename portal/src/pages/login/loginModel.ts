// What the sign-in form shows and allows, decided by the mode and the method alone.

export type LoginMode = 'login' | 'register' | 'reset';
export type LoginMethod = 'email' | 'phone' | 'sms';
export type CodePurpose = 'login' | 'register' | 'reset';

export const METHODS_BY_MODE: Readonly<Record<LoginMode, readonly LoginMethod[]>> = {
  login: ['email', 'phone', 'sms'],
  register: ['email', 'phone'],
  reset: ['phone', 'email'],
};

export const isLoginMethod = (v: unknown): v is LoginMethod => v === 'email' || v === 'phone' || v === 'sms';

/** Eleven digits of a mainland mobile number: "1", then 3 to 9, then nine more digits. */
export const isMainlandPhone = (text: string): boolean => /^1[3-9]\d{9}$/.test(text.trim());

export interface FormShape {
  identifier: 'email' | 'phone';
  /** How a code is sent, when the form needs one. */
  code: { channel: 'email' | 'sms'; purpose: CodePurpose } | null;
  password: { labelKey: 'login.password' | 'login.newPassword'; autoComplete: 'current-password' | 'new-password' } | null;
  nickname: boolean;
}

export function formShape(mode: LoginMode, method: LoginMethod): FormShape {
  const identifier = method === 'email' ? 'email' : 'phone';
  if (mode === 'login') {
    if (method === 'sms') return { identifier, code: { channel: 'sms', purpose: 'login' }, password: null, nickname: false };
    return { identifier, code: null, password: { labelKey: 'login.password', autoComplete: 'current-password' }, nickname: false };
  }
  const channel = method === 'email' ? 'email' : 'sms';
  if (mode === 'register') {
    return { identifier, code: { channel, purpose: 'register' }, password: { labelKey: 'login.password', autoComplete: 'new-password' }, nickname: true };
  }
  return { identifier, code: { channel, purpose: 'reset' }, password: { labelKey: 'login.newPassword', autoComplete: 'new-password' }, nickname: false };
}

export interface LoginFields {
  email: string;
  phone: string;
  code: string;
  /** Never trimmed: blanks may be part of it. */
  password: string;
}

export function canSubmit(mode: LoginMode, method: LoginMethod, f: LoginFields): boolean {
  const email = f.email.trim() !== '';
  const phone = isMainlandPhone(f.phone);
  const code = f.code.trim() !== '';
  const password = f.password !== '';
  const identified = method === 'email' ? email : phone;
  if (mode === 'login') return identified && (method === 'sms' ? code : password);
  return identified && code && password;
}

/**
 * The Hub a typed address names: trimmed, one trailing "/" dropped; empty means `current`. Anything but an
 * absolute http(s) address is refused (`null`): a bare host or a relative text would send the user's
 * credentials somewhere other than where they meant.
 */
export function hubBaseFrom(text: string, current: string): string | null {
  const trimmed = text.trim().replace(/\/$/, '');
  if (trimmed === '') return current;
  if (!/^https?:\/\//i.test(trimmed)) return null;
  try {
    const url = new URL(trimmed);
    return (url.protocol === 'http:' || url.protocol === 'https:') && url.hostname !== '' ? trimmed : null;
  } catch {
    return null;
  }
}
