// One notification channel: its type, its switch, whether the server can deliver it, its fields and what
// is wrong with it. Changing the type starts the channel's settings afresh but keeps its id and switch.
// Address fields are plain text inputs with an input mode: the browser's e-mail and URL inputs would trim
// what the user typed, and the record keeps values exactly as typed.

import { useI18n } from '../../../i18n';
import { Button } from '../../../ui/widgets/Button';
import { cx } from '../../../ui/widgets/cx';
import {
  newChannelConfig,
  NOTIFY_CHANNEL_TYPES,
  SAMPLE_MAILBOX,
  SAMPLE_PHONE,
  SAMPLE_WEBHOOK,
  WEBHOOK_FORMATS,
  type NotifyChannel,
  type NotifyChannelType,
} from './notifyModel';

export const CHANNEL_TYPE_KEYS: Record<NotifyChannelType, string> = {
  email: 'notifyCard.typeEmail',
  sms: 'notifyCard.typeSms',
  wechat: 'notifyCard.typeWechat',
  webhook: 'notifyCard.typeWebhook',
};

export interface ChannelBoxProps {
  channel: NotifyChannel;
  error: string | undefined;
  available: boolean;
  busy: boolean;
  onChange: (next: NotifyChannel) => void;
  onDelete: () => void;
}

const str = (v: unknown) => (typeof v === 'string' ? v : v == null ? '' : String(v));

export function ChannelBox({ channel, error, available, busy, onChange, onDelete }: ChannelBoxProps) {
  const { t } = useI18n();
  const config = channel.config ?? {};
  const setConfig = (patch: Record<string, unknown>) => onChange({ ...channel, config: { ...config, ...patch } });
  const input = (key: string, label: string, attrs: Record<string, string> = {}, hint?: string) => (
    <label className="field notify-field">
      <span className="field-label">{t(label)}</span>
      <input
        name={key}
        value={str(config[key])}
        disabled={busy}
        onChange={(e) => setConfig({ [key]: e.target.value })}
        {...attrs}
      />
      {hint && <span className="field-hint">{t(hint)}</span>}
    </label>
  );
  const format = str(config.format) || 'generic';

  return (
    <div className={cx('notify-channel', error && 'is-invalid')} data-channel={channel.id} data-type={channel.type}>
      <div className="notify-channel-head">
        <select
          name="type"
          aria-label={t('notifyCard.channels')}
          value={channel.type}
          disabled={busy}
          onChange={(e) => {
            const type = e.target.value as NotifyChannelType;
            onChange({ ...channel, type, config: newChannelConfig(type) });
          }}
        >
          {NOTIFY_CHANNEL_TYPES.map((type) => (
            <option key={type} value={type}>
              {t(CHANNEL_TYPE_KEYS[type])}
            </option>
          ))}
        </select>
        <label className="notify-check">
          <input
            type="checkbox"
            name="channelEnabled"
            checked={channel.enabled}
            disabled={busy}
            onChange={(e) => onChange({ ...channel, enabled: e.target.checked })}
          />
          {t('notifyCard.enabled')}
        </label>
        {!available && <span className="notify-missing">{t('notifyCard.backendMissing')}</span>}
        <span className="grow" />
        <Button variant="ghost" size="small" disabled={busy} onClick={onDelete}>
          {t('common.delete')}
        </Button>
      </div>
      <div className="notify-channel-fields">
        {channel.type === 'email' && input('to', 'notifyCard.to', { inputMode: 'email', placeholder: SAMPLE_MAILBOX })}
        {channel.type === 'sms' && input('phone', 'notifyCard.phone', { type: 'tel', inputMode: 'tel', placeholder: SAMPLE_PHONE })}
        {channel.type === 'wechat' && (
          <>
            {input('openid', 'notifyCard.openid', {}, 'notifyCard.openidHint')}
            {input('templateId', 'notifyCard.templateId')}
            {input('fields', 'notifyCard.fields', {}, 'notifyCard.fieldsHint')}
          </>
        )}
        {channel.type === 'webhook' && (
          <>
            {input('url', 'notifyCard.webhookUrl', { inputMode: 'url', placeholder: SAMPLE_WEBHOOK })}
            <label className="field notify-field-narrow">
              <span className="field-label">{t('notifyCard.format')}</span>
              <select name="format" value={format} disabled={busy} onChange={(e) => setConfig({ format: e.target.value })}>
                {WEBHOOK_FORMATS.map((f) => (
                  <option key={f} value={f}>
                    {f}
                  </option>
                ))}
              </select>
            </label>
            {format === 'onebot' && (
              <>
                <label className="field notify-field-narrow">
                  <span className="field-label">{t('notifyCard.targetType')}</span>
                  <select
                    name="targetType"
                    value={str(config.targetType) === 'group' ? 'group' : 'private'}
                    disabled={busy}
                    onChange={(e) => setConfig({ targetType: e.target.value })}
                  >
                    <option value="private">{t('notifyCard.private')}</option>
                    <option value="group">{t('notifyCard.group')}</option>
                  </select>
                </label>
                {input('target', 'notifyCard.target', { inputMode: 'numeric' })}
              </>
            )}
          </>
        )}
      </div>
      {error && <div className="msg-err notify-channel-error">{'! ' + t(error)}</div>}
    </div>
  );
}
