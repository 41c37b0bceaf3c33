// The account's own mail sender: the form, why it may be locked, and clearing a stored sender.

import { useI18n } from '../../../i18n';
import { Button } from '../../../ui/widgets/Button';
import { DEFAULT_SMTP_HOST, SAMPLE_MAILBOX, type SmtpForm, type SmtpSettings } from './notifyModel';

export interface SmtpSectionProps {
  form: SmtpForm;
  onChange: (next: SmtpForm) => void;
  stored: SmtpSettings | null;
  supported: boolean;
  editable: boolean;
  serverConfigured: boolean;
  error: string | null;
  busy: boolean;
  onClear: () => void;
}

export function SmtpSection({ form, onChange, stored, supported, editable, serverConfigured, error, busy, onClear }: SmtpSectionProps) {
  const { t } = useI18n();
  const off = busy || !editable || !supported;
  const set = (patch: Partial<SmtpForm>) => onChange({ ...form, ...patch });

  return (
    <div className="notify-smtp">
      <div className="notify-section-title">{t('notifyCard.smtpTitle')}</div>
      <p className="muted notify-hint">{t('notifyCard.smtpDesc')}</p>
      {!supported ? (
        <div className="notice notice-warn">{t('notifyCard.smtpStaleServer')}</div>
      ) : (
        !editable && <div className="notice notice-warn">{t('notifyCard.smtpLocked')}</div>
      )}
      {!stored && serverConfigured && <div className="notice">{t('notifyCard.smtpServerDefault')}</div>}
      <div className="notify-row">
        <label className="field notify-w250">
          <span className="field-label">{t('notifyCard.smtpHost')}</span>
          <input name="smtpHost" value={form.host} placeholder={DEFAULT_SMTP_HOST} disabled={off} onChange={(e) => set({ host: e.target.value })} />
          <span className="field-hint">{t('notifyCard.smtpQQ')}</span>
        </label>
        <label className="field notify-w100">
          <span className="field-label">{t('notifyCard.smtpPort')}</span>
          <input name="smtpPort" type="number" min={1} max={65535} value={form.port} disabled={off} onChange={(e) => set({ port: e.target.value })} />
        </label>
        <label className="notify-check notify-check-field">
          <input
            type="checkbox"
            name="smtpSecure"
            checked={form.secure}
            disabled={off}
            onChange={(e) => set({ secure: e.target.checked, port: e.target.checked ? '465' : '587' })}
          />
          {t('notifyCard.smtpSecure')}
        </label>
      </div>
      <div className="notify-row">
        <label className="field notify-w250">
          <span className="field-label">{t('notifyCard.smtpUser')}</span>
          <input
            name="smtpUser"
            inputMode="email"
            value={form.user}
            placeholder={SAMPLE_MAILBOX}
            disabled={off}
            onChange={(e) => set({ user: e.target.value })}
          />
        </label>
        <label className="field notify-w250">
          <span className="field-label">{t('notifyCard.smtpPass')}</span>
          <input
            name="smtpPass"
            type="password"
            autoComplete="new-password"
            value={form.pass}
            placeholder={stored?.hasPass ? t('notifyCard.smtpPassSaved') : ''}
            disabled={off}
            onChange={(e) => set({ pass: e.target.value })}
          />
        </label>
        <label className="field notify-w210">
          <span className="field-label">{t('notifyCard.smtpFrom')}</span>
          <input
            name="smtpFrom"
            value={form.from}
            placeholder={form.user || SAMPLE_MAILBOX}
            disabled={off}
            onChange={(e) => set({ from: e.target.value })}
          />
        </label>
      </div>
      {error && <div className="msg-err">{'! ' + t(error)}</div>}
      {stored && (
        <Button variant="ghost" size="small" disabled={busy} onClick={onClear}>
          {t('notifyCard.smtpClear')}
        </Button>
      )}
    </div>
  );
}
