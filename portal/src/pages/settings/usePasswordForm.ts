// The password tab's state, held by the page: the fields, the captcha the Hub may demand before it sends
// an SMS code, the resend countdown, and the tab's busy flag and message. The captcha status is asked
// once per visit of the page, not per visit of the tab.

import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { changePassword, getCodeStatus, sendSmsCode } from '../../lib/hub/accountApi';
import { getHubBaseUrl, getHubToken, setHubToken } from '../../lib/hub/session';
import type { HubUser } from '../../lib/hub/types';
import { useLatestGuard } from '../common';
import { errorCodeOf, hasPhone, passwordChangeBody, passwordNotSet, RESEND_SECONDS, type Message, type PasswordFields } from './accountModel';

export interface PasswordForm extends PasswordFields {
  setField: (name: keyof PasswordFields, value: string) => void;
  captcha: string;
  setCaptcha: (value: string) => void;
  setCaptchaId: (id: string) => void;
  captchaNonce: number;
  captchaMode: boolean;
  countdown: number;
  busy: boolean;
  message: Message;
  sendCode: () => Promise<void>;
  submit: (e: FormEvent) => Promise<void>;
}

const EMPTY_FIELDS: PasswordFields = { oldPassword: '', newPassword: '', confirm: '', code: '' };

export function usePasswordForm(user: HubUser | null, deviceId: string): PasswordForm {
  const { t } = useI18n();
  const errorText = useErrorText();
  const [fields, setFields] = useState<PasswordFields>(EMPTY_FIELDS);
  const [captcha, setCaptcha] = useState('');
  const [captchaId, setCaptchaId] = useState('');
  const [captchaNonce, setCaptchaNonce] = useState(0);
  const [captchaMode, setCaptchaMode] = useState(false);
  const [countdown, setCountdown] = useState(0);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<Message>(null);
  const mounted = useLatestGuard();
  const clientId = deviceId || undefined;

  /** The Hub's answer, or null when it could not be asked. */
  const askCaptchaRequired = useCallback(async (): Promise<boolean | null> => {
    try {
      return (await getCodeStatus(getHubBaseUrl(), clientId))?.captchaRequired === true;
    } catch {
      return null;
    }
  }, [clientId]);

  useEffect(() => {
    const ticket = mounted.next();
    void askCaptchaRequired().then((required) => {
      if (required !== null && mounted.isLatest(ticket)) setCaptchaMode(required);
    });
  }, [askCaptchaRequired, mounted]);

  const timer = useRef<ReturnType<typeof setInterval> | null>(null);
  const stopCountdown = () => {
    if (timer.current !== null) clearInterval(timer.current);
    timer.current = null;
  };
  useEffect(() => stopCountdown, []);
  const startCountdown = () => {
    stopCountdown();
    let left = RESEND_SECONDS;
    setCountdown(left);
    timer.current = setInterval(() => {
      left -= 1;
      if (left <= 0) stopCountdown();
      setCountdown(Math.max(0, left));
    }, 1000);
  };

  const freshCaptcha = () => {
    setCaptcha('');
    setCaptchaId('');
    setCaptchaNonce((n) => n + 1);
  };

  const sendCode = async () => {
    if (!user?.phone) return;
    setMessage(null);
    const withCaptcha = captchaMode;
    if (withCaptcha && (captchaId === '' || captcha.trim() === '')) {
      setMessage({ kind: 'err', text: t('login.errCaptchaRequired') });
      return;
    }
    setBusy(true);
    try {
      if (!withCaptcha && (await askCaptchaRequired()) === true) {
        setCaptchaMode(true);
        setMessage({ kind: 'err', text: t('login.errCaptchaRequired') });
        return;
      }
      const body: Record<string, unknown> = { phone: user.phone, purpose: 'reset' };
      if (withCaptcha) Object.assign(body, { captchaId, captcha: captcha.trim() });
      if (clientId) body.clientId = clientId;
      try {
        const answer = await sendSmsCode(getHubBaseUrl(), body);
        startCountdown();
        freshCaptcha();
        const stillRequired = await askCaptchaRequired();
        if (stillRequired !== null) setCaptchaMode(stillRequired);
        const debugCode = answer?.debugCode;
        setMessage({ kind: 'ok', text: debugCode ? t('settings.sentDebug', { code: debugCode }) : t('settings.sentSms') });
      } catch (err) {
        const code = errorCodeOf(err);
        if (code === 'captcha_required' || code === 'captcha_invalid') setCaptchaMode(true);
        setMessage({ kind: 'err', text: errorText(err) });
        freshCaptcha();
      }
    } finally {
      setBusy(false);
    }
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (fields.newPassword !== fields.confirm) {
      setMessage({ kind: 'err', text: t('settings.passwordMismatch') });
      return;
    }
    const token = getHubToken();
    if (!token) return;
    const wasNotSet = passwordNotSet(user);
    setBusy(true);
    setMessage(null);
    try {
      const answer = await changePassword(getHubBaseUrl(), token, passwordChangeBody(hasPhone(user), fields));
      // The Hub ends the other sessions on a password change; the new token keeps this one.
      if (typeof answer?.token === 'string' && answer.token) setHubToken(answer.token);
      setFields(EMPTY_FIELDS);
      setMessage({ kind: 'ok', text: t(wasNotSet ? 'settings.passwordSet' : 'settings.passwordChanged') });
    } catch (err) {
      // The Hub answers a wrong current password as wrong credentials: say which one was wrong.
      setMessage({ kind: 'err', text: errorCodeOf(err) === 'invalid_credentials' ? t('settings.oldPasswordWrong') : errorText(err) });
    } finally {
      setBusy(false);
    }
  };

  return {
    ...fields,
    setField: (name, value) => setFields((f) => ({ ...f, [name]: value })),
    captcha,
    setCaptcha,
    setCaptchaId,
    captchaNonce,
    captchaMode,
    countdown,
    busy,
    message,
    sendCode,
    submit,
  };
}
