// The password tab: set a first password or change it. A user with a phone proves it with an SMS code
// (behind a captcha when the Hub asks for one); a user without one gives the current password.

import { useI18n } from '../../i18n';
import { getHubBaseUrl } from '../../lib/hub/session';
import type { HubUser } from '../../lib/hub/types';
import { Button } from '../../ui/widgets/Button';
import { Captcha } from '../../ui/widgets/Captcha';
import { Card } from '../../ui/widgets/Card';
import { Field } from '../../ui/widgets/Field';
import { hasPhone, passwordFormComplete, passwordNotSet } from './accountModel';
import { MessageLine } from './MessageLine';
import type { PasswordForm } from './usePasswordForm';

export function PasswordTab({ user, form }: { user: HubUser; form: PasswordForm }) {
  const { t } = useI18n();
  const withPhone = hasPhone(user);
  const notSet = passwordNotSet(user);
  const action = notSet ? 'settings.setPassword' : 'settings.changePassword';
  const complete = passwordFormComplete(withPhone, form);

  return (
    <Card title={t(action)} icon="tag">
      <form className="settings-form" onSubmit={(e) => void form.submit(e)}>
        {withPhone ? (
          <>
            <div className="notice notice-ok settings-notice">
              {t(notSet ? 'settings.autoRegisterNotice' : 'settings.changePasswordNotice', { phone: user.phone ?? '' })}
            </div>
            {form.captchaMode && (
              <div className="settings-captcha">
                <p className="field-hint">{t('login.captchaHint')}</p>
                <label className="field">
                  <span className="field-label">{t('login.captcha')}</span>
                  <span className="settings-captcha-row">
                    <input
                      name="captcha"
                      autoComplete="off"
                      placeholder={t('login.captchaPlaceholder')}
                      value={form.captcha}
                      onChange={(e) => form.setCaptcha(e.target.value)}
                    />
                    <Captcha key={form.captchaNonce} base={getHubBaseUrl()} onPick={(a) => form.setCaptchaId(a.captchaId)} />
                  </span>
                </label>
              </div>
            )}
            <label className="field">
              <span className="field-label">{t('settings.smsCode')}</span>
              <span className="settings-code-row">
                <input
                  name="code"
                  inputMode="numeric"
                  autoComplete="one-time-code"
                  required
                  placeholder={t('login.codePlaceholder')}
                  value={form.code}
                  onChange={(e) => form.setField('code', e.target.value)}
                />
                <Button variant="accent" className="settings-code-send" disabled={form.busy || form.countdown > 0} onClick={() => void form.sendCode()}>
                  {form.countdown > 0 ? t('login.resend', { s: form.countdown }) : t('login.sendCode')}
                </Button>
              </span>
            </label>
          </>
        ) : (
          <Field
            label={t('settings.oldPassword')}
            name="oldPassword"
            type="password"
            autoComplete="current-password"
            required
            value={form.oldPassword}
            onChange={(e) => form.setField('oldPassword', e.target.value)}
          />
        )}
        <Field
          label={t('settings.newPassword')}
          hint={t('settings.passwordHint')}
          name="newPassword"
          type="password"
          autoComplete="new-password"
          required
          value={form.newPassword}
          onChange={(e) => form.setField('newPassword', e.target.value)}
        />
        <Field
          label={t('settings.confirmPassword')}
          name="confirmPassword"
          type="password"
          autoComplete="new-password"
          required
          value={form.confirm}
          onChange={(e) => form.setField('confirm', e.target.value)}
        />
        <MessageLine message={form.message} />
        <div className="settings-actions">
          <Button type="submit" variant="primary" disabled={form.busy || !complete}>
            {form.busy ? t('common.submitting') : t(action)}
          </Button>
        </div>
      </form>
    </Card>
  );
}
