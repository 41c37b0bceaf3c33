// Sign-in, sign-up and password reset against a Hub, by e-mail and password, phone and password, or phone
// and a one-time SMS code; in the desktop also the choice of the Hub. The frame mounts it with its own
// preferences menu and version badge, which live above the pages.

import { useCallback, useEffect, useMemo, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { defaultHubUrl, getDeviceId, hasLocalNode, isDesktop } from '../../lib/desktop';
import { getCodeStatus, resetPassword, sendEmailCode, sendSmsCode } from '../../lib/hub/accountApi';
import { getHubBaseUrl } from '../../lib/hub/session';
import { useAuth } from '../../context/auth/authContext';
import { appFile, navigate } from '../../context/router';
import { Button } from '../../ui/widgets/Button';
import { Captcha } from '../../ui/widgets/Captcha';
import { cx } from '../../ui/widgets/cx';
import { Field } from '../../ui/widgets/Field';
import { flushTypedText } from '../../ui/widgets/heldTyping';
import { useTabRow } from '../../ui/widgets/tabRow';
import { TextInput } from '../../ui/widgets/TextInput';
import { Icon } from '../../ui/widgets/Icon';
import { Tooltip } from '../../ui/widgets/Tooltip';
import { useLatestGuard } from '../common';
import { canSubmit, formShape, hubBaseFrom, isLoginMethod, isMainlandPhone, METHODS_BY_MODE, type LoginMethod, type LoginMode } from './loginModel';
import { readLoginPrefs, writeLoginPrefs } from './loginPrefs';
import './login.css';

export const RESEND_SECONDS = 60;
export const CODE_STATUS_DELAY_MS = 200;

const EXAMPLE_EMAIL = 'name@example.com';

export interface LoginPageProps {
  /** The signed-out preferences menu, top right; left out where the frame's top bar already has one. */
  menu?: ReactNode;
  /** Centred at the bottom (the version badge). */
  footer?: ReactNode;
  /** Attributes that let the desktop shell drag its window by the page's background. */
  dragProps?: Record<string, string>;
}

type Message = { kind: 'ok' | 'err'; text: string } | null;

const METHOD_LABELS: Record<LoginMode, Partial<Record<LoginMethod, string>>> = {
  login: { email: 'login.methodEmailLogin', phone: 'login.methodPhoneLogin', sms: 'login.methodSms' },
  register: { email: 'login.methodEmailRegister', phone: 'login.methodPhoneRegister' },
  reset: { phone: 'login.phone', email: 'login.email' },
};

const TAB_MODES: readonly LoginMode[] = ['login', 'register'];

const codeOf = (e: unknown): string | undefined => {
  const code = e && typeof e === 'object' ? (e as { code?: unknown }).code : undefined;
  return typeof code === 'string' ? code : undefined;
};

export function LoginPage({ menu, footer, dragProps }: LoginPageProps) {
  const { t } = useI18n();
  const errorText = useErrorText();
  const { user, login, register, sessionNotice, clearSessionNotice } = useAuth();
  const withLocal = isDesktop && hasLocalNode();

  const [prefs] = useState(readLoginPrefs);
  const [deviceId] = useState(getDeviceId);
  const [mode, setMode] = useState<LoginMode>('login');
  const [method, setMethod] = useState<LoginMethod>(() => (isLoginMethod(prefs.method) ? prefs.method : 'email'));
  const [email, setEmail] = useState(prefs.email ?? '');
  const [phone, setPhone] = useState(prefs.phone ?? '');
  const [nickname, setNickname] = useState('');
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [captcha, setCaptcha] = useState('');
  const [captchaId, setCaptchaId] = useState('');
  const [captchaKey, setCaptchaKey] = useState(0);
  const [captchaRequired, setCaptchaRequired] = useState(false);
  const [resendLeft, setResendLeft] = useState(0);
  const [message, setMessage] = useState<Message>(null);
  const [busy, setBusy] = useState(false);
  // The Hub address as typed lives in a ref, and the field hands it over once typing rests: the page renders
  // again only when the Hub it names changes (or stops being one), and not at every keystroke of an address,
  // every one of which names another Hub.
  const hubUrl = useRef<string>('');
  const [hubBase, setHubBase] = useState(() => {
    hubUrl.current = isDesktop ? prefs.hubUrl ?? getHubBaseUrl() : '';
    return hubBaseFrom(hubUrl.current, getHubBaseUrl());
  });
  const typeHubUrl = (text: string) => {
    hubUrl.current = text;
    writeLoginPrefs({ hubUrl: text });
    setHubBase(hubBaseFrom(text, getHubBaseUrl()));
  };

  const shape = formShape(mode, method);
  const needsCode = shape.code !== null;
  // Outside the desktop there is no field: the page always talks to the current Hub.
  const base = isDesktop ? hubBase : getHubBaseUrl();
  // For a request: the Hub the address names as typed, the typing the field still holds included.
  const hubNow = () => {
    flushTypedText();
    return isDesktop ? hubBaseFrom(hubUrl.current, getHubBaseUrl()) : getHubBaseUrl();
  };

  // Remembered choices: a blank value never clears a stored one (see writeLoginPrefs).
  useEffect(() => writeLoginPrefs({ method }), [method]);
  useEffect(() => writeLoginPrefs({ email }), [email]);
  useEffect(() => writeLoginPrefs({ phone }), [phone]);
  useEffect(() => {
    if (isDesktop) writeLoginPrefs({ hubUrl: hubUrl.current });
  }, []);

  useEffect(() => {
    if (user) navigate(withLocal ? '/local' : '/workspace');
  }, [user, withLocal]);

  useEffect(() => {
    if (!sessionNotice) return;
    setMessage({ kind: 'err', text: t('err.' + sessionNotice) });
    clearSessionNotice();
  }, [sessionNotice, clearSessionNotice, t]);

  // Whether the Hub wants a captcha before it sends a code: asked shortly after the Hub, the device or
  // the need for a code changes, and never from an address the page refuses.
  const statusGuard = useLatestGuard();
  useEffect(() => {
    const ticket = statusGuard.next();
    if (!needsCode) {
      setCaptchaRequired(false);
      return;
    }
    if (base === null) return;
    const timer = setTimeout(() => {
      getCodeStatus(base, deviceId || undefined).then(
        (s) => {
          if (statusGuard.isLatest(ticket)) setCaptchaRequired(s?.captchaRequired === true);
        },
        () => {
          // A failed query changes nothing; the next send asks again.
        },
      );
    }, CODE_STATUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [base, deviceId, needsCode, statusGuard]);

  const countdown = useRef<ReturnType<typeof setInterval> | null>(null);
  const stopCountdown = () => {
    if (countdown.current !== null) clearInterval(countdown.current);
    countdown.current = null;
  };
  useEffect(() => stopCountdown, []);
  const startCountdown = () => {
    stopCountdown();
    let left = RESEND_SECONDS;
    setResendLeft(left);
    countdown.current = setInterval(() => {
      left -= 1;
      if (left <= 0) stopCountdown();
      setResendLeft(Math.max(0, left));
    }, 1000);
  };

  const refreshCaptcha = useCallback(() => {
    setCaptcha('');
    setCaptchaId('');
    setCaptchaKey((k) => k + 1);
  }, []);

  /** The Hub's answer, or null when it could not be asked. */
  const askCaptchaRequired = async (hub: string): Promise<boolean | null> => {
    try {
      return (await getCodeStatus(hub, deviceId || undefined))?.captchaRequired === true;
    } catch {
      return null;
    }
  };

  const badHubUrl = () => setMessage({ kind: 'err', text: t('login.errHubUrl') });

  const sendCode = async () => {
    if (!shape.code) return;
    setMessage(null);
    const byEmail = shape.code.channel === 'email';
    if (byEmail && email.trim() === '') return setMessage({ kind: 'err', text: t('login.errEmailRequired') });
    if (!byEmail && !isMainlandPhone(phone)) return setMessage({ kind: 'err', text: t('login.errPhoneInvalid') });
    const base = hubNow();
    if (base === null) return badHubUrl();
    setBusy(true);
    const captchaMissing = captchaId === '' || captcha.trim() === '';
    try {
      const required = captchaRequired || (await askCaptchaRequired(base)) === true;
      if (required && captchaMissing) {
        setCaptchaRequired(true);
        setMessage({ kind: 'err', text: t('login.errCaptchaRequired') });
        return;
      }
      const body: Record<string, unknown> = byEmail
        ? { email: email.trim(), purpose: shape.code.purpose }
        : { phone: phone.trim(), purpose: shape.code.purpose };
      if (required) Object.assign(body, { captchaId, captcha: captcha.trim() });
      if (deviceId) body.clientId = deviceId;
      try {
        const answer = await (byEmail ? sendEmailCode(base, body) : sendSmsCode(base, body));
        startCountdown();
        refreshCaptcha();
        const stillRequired = await askCaptchaRequired(base);
        if (stillRequired !== null) setCaptchaRequired(stillRequired);
        const debugCode = answer?.debugCode;
        if (debugCode) setMessage({ kind: 'ok', text: t('login.sentDebug', { code: debugCode }) });
        else setMessage({ kind: 'ok', text: t(byEmail ? 'login.sentEmail' : 'login.sentSms') });
      } catch (e) {
        const c = codeOf(e);
        if (c === 'captcha_required' || c === 'captcha_invalid') {
          setCaptchaRequired(true);
          setMessage({ kind: 'err', text: captchaMissing ? t('login.errCaptchaRequired') : errorText(e) });
        } else {
          setMessage({ kind: 'err', text: errorText(e) });
        }
        refreshCaptcha();
      }
    } finally {
      setBusy(false);
    }
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || !canSubmit(mode, method, { email, phone, code, password })) return;
    setMessage(null);
    const base = hubNow();
    if (base === null) return badHubUrl();
    setBusy(true);
    try {
      if (mode === 'reset') {
        const who = method === 'email' ? { email: email.trim() } : { phone: phone.trim() };
        await resetPassword(base, { ...who, code: code.trim(), newPassword: password });
        setMessage({ kind: 'ok', text: t('login.resetDone') });
        setMode('login');
        setMethod(method === 'email' ? 'email' : 'phone');
        setPassword('');
        setCode('');
        return;
      }
      if (mode === 'login') {
        const credentials =
          method === 'email'
            ? { email: email.trim(), password }
            : method === 'phone'
              ? { phone: phone.trim(), password }
              : { phone: phone.trim(), code: code.trim() };
        const { autoRegistered } = await login(credentials, base);
        if (autoRegistered) {
          setMessage({ kind: 'ok', text: t('login.autoRegistered') });
          navigate(withLocal ? '/local' : '/settings');
          return;
        }
        setMessage({ kind: 'ok', text: t('login.loginSuccess') });
      } else {
        const nick = nickname.trim();
        const extra = nick ? { nickname: nick } : {};
        await register(
          method === 'email'
            ? { email: email.trim(), password, emailCode: code.trim(), ...extra }
            : { phone: phone.trim(), password, code: code.trim(), ...extra },
          base,
        );
        setMessage({ kind: 'ok', text: t('login.registerSuccess') });
      }
      navigate('/workspace');
    } catch (err) {
      setMessage({ kind: 'err', text: errorText(err) });
    } finally {
      setBusy(false);
    }
  };

  const chooseMode = (next: LoginMode) => {
    setMode(next);
    setMethod('email');
    setMessage(null);
  };
  const forgot = () => {
    setMode('reset');
    setMethod(method === 'email' ? 'email' : 'phone');
    setMessage(null);
  };
  const chooseMethod = (next: LoginMethod) => {
    setMethod(next);
    setMessage(null);
  };

  const submitEnabled = !busy && canSubmit(mode, method, { email, phone, code, password });
  const submitLabel = busy ? t('common.submitting') : t(mode === 'login' ? 'login.submitLogin' : mode === 'register' ? 'login.submitRegister' : 'login.submitReset');
  const methods = useMemo(() => METHODS_BY_MODE[mode], [mode]);
  // The reset form belongs to neither tab: the first one then stays the row's Tab stop.
  const tabProps = useTabRow(TAB_MODES, mode, chooseMode);
  const tabbed = TAB_MODES.includes(mode);

  return (
    <div className={cx('login-page', isDesktop && 'login-desktop')} data-page="login" {...dragProps}>
      <div className="login-bg" aria-hidden="true" {...dragProps}>
        <span className="login-blob login-blob-1" />
        <span className="login-blob login-blob-2" />
        <span className="login-blob login-blob-3" />
      </div>
      {withLocal && (
        <div className="login-back">
          <Tooltip content={t('login.back')}>
            <Button size="small" variant="ghost" onClick={() => navigate('/local')}>
              <Icon name="chevronRight" size={14} className="login-back-icon" />
              {t('login.back')}
            </Button>
          </Tooltip>
        </div>
      )}
      {menu && <div className="login-menu">{menu}</div>}

      <div className="login-card">
        <div className="login-head">
          <img className="login-logo" src={appFile('logo.png')} alt="" width={44} height={44} />
          <h1 className="login-brand">{t('login.brand')}</h1>
          <p className="login-subtitle muted">{t('login.subtitle')}</p>
          {withLocal && <p className="login-link-hint">{t('login.desktopLinkHint')}</p>}
        </div>

        <form className="login-form" onSubmit={submit}>
          {isDesktop && (
            <Field
              label={t('login.hubUrl')}
              hint={t('login.hubUrlHint')}
              name="hubUrl"
              inputMode="url"
              spellCheck={false}
              autoComplete="off"
              placeholder={defaultHubUrl()}
              value={hubUrl.current}
              onText={typeHubUrl}
              aria-invalid={base === null || undefined}
            />
          )}

          <div className="login-tabs" role="tablist">
            {TAB_MODES.map((m) => (
              <button
                key={m}
                {...tabProps(m)}
                type="button"
                id={'login-tab-' + m}
                aria-controls="login-panel"
                className={cx('login-tab', mode === m && 'active')}
                onClick={() => chooseMode(m)}
              >
                {t(m === 'login' ? 'login.tabLogin' : 'login.tabRegister')}
              </button>
            ))}
          </div>

          <div id="login-panel" role={tabbed ? 'tabpanel' : undefined} aria-labelledby={tabbed ? 'login-tab-' + mode : undefined}>
            {mode === 'reset' && <div className="notice notice-warn login-notice">{t('login.resetNotice')}</div>}

            <div className="login-methods" role="group">
              {methods.map((m) => (
                <button
                  key={m}
                  type="button"
                  className={cx('login-method', method === m && 'active')}
                  aria-pressed={method === m}
                  onClick={() => chooseMethod(m)}
                >
                  {t(METHOD_LABELS[mode][m]!)}
                </button>
              ))}
            </div>

            {mode === 'login' && method === 'sms' && <div className="notice notice-ok login-notice">{t('login.autoRegisterNotice')}</div>}

            {shape.identifier === 'email' ? (
              <Field
                label={t('login.email')}
                name="email"
                type="email"
                autoComplete="email"
                required
                placeholder={EXAMPLE_EMAIL}
                value={email}
                onChange={(e) => setEmail(e.target.value)}
              />
            ) : (
              <Field
                label={t('login.phone')}
                name="phone"
                type="tel"
                inputMode="tel"
                autoComplete="tel"
                required
                placeholder={t('login.phonePlaceholder')}
                value={phone}
                onChange={(e) => setPhone(e.target.value)}
              />
            )}

            {needsCode && captchaRequired && (
              <div className="login-captcha">
                <p className="field-hint login-captcha-hint">{t('login.captchaHint')}</p>
                <label className="field">
                  <span className="field-label">{t('login.captcha')}</span>
                  <span className="captcha-row">
                    <TextInput
                      name="captcha"
                      autoComplete="off"
                      placeholder={t('login.captchaPlaceholder')}
                      value={captcha}
                      onChange={(e) => setCaptcha(e.target.value)}
                    />
                    <Captcha key={captchaKey} base={base ?? undefined} onPick={(a) => setCaptchaId(a.captchaId)} />
                  </span>
                </label>
              </div>
            )}

            {shape.code && (
              <label className="field">
                <span className="field-label">{t(shape.code.channel === 'email' ? 'login.emailCode' : 'login.smsCode')}</span>
                <span className="code-row">
                  <TextInput
                    name="code"
                    inputMode="numeric"
                    autoComplete="one-time-code"
                    required
                    placeholder={t('login.codePlaceholder')}
                    value={code}
                    onChange={(e) => setCode(e.target.value)}
                  />
                  <Button variant="accent" className="code-send" disabled={busy || resendLeft > 0} onClick={() => void sendCode()}>
                    {resendLeft > 0 ? t('login.resend', { s: resendLeft }) : t('login.sendCode')}
                  </Button>
                </span>
              </label>
            )}

            {shape.password && (
              <Field
                label={t(shape.password.labelKey)}
                name="password"
                type="password"
                autoComplete={shape.password.autoComplete}
                required
                placeholder={t('login.passwordPlaceholder')}
                value={password}
                onChange={(e) => setPassword(e.target.value)}
              />
            )}

            {shape.nickname && (
              <Field
                label={t('login.nickname')}
                name="nickname"
                autoComplete="nickname"
                maxLength={32}
                placeholder={t('login.nicknamePlaceholder')}
                value={nickname}
                onChange={(e) => setNickname(e.target.value)}
              />
            )}

            {message && (
              <div className={message.kind === 'ok' ? 'msg-ok' : 'msg-err'} role={message.kind === 'ok' ? 'status' : 'alert'}>
                {message.text}
              </div>
            )}

            <Button type="submit" variant="primary" className="login-submit" disabled={!submitEnabled}>
              {submitLabel}
            </Button>
            {mode === 'login' && (
              <button type="button" className="login-forgot" onClick={forgot}>
                {t('login.forgot')}
              </button>
            )}
          </div>
        </form>
      </div>
      {footer && <div className="login-footer">{footer}</div>}
    </div>
  );
}
