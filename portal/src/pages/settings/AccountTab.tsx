// The account tab: who is signed in, the avatar, the nickname, and signing out.

import { useRef } from 'react';
import { useI18n } from '../../i18n';
import { useAvatar } from '../../lib/desktop';
import type { HubUser } from '../../lib/hub/types';
import { Button } from '../../ui/widgets/Button';
import { Card } from '../../ui/widgets/Card';
import { Field } from '../../ui/widgets/Field';
import { KeyValue } from '../../ui/widgets/KeyValue';
import { avatarLetter, NICKNAME_MAX_LENGTH } from './accountModel';
import { MessageLine } from './MessageLine';
import type { AccountForm } from './useAccountForm';
import { planName } from '../../ui/common/valueWords';

export interface AccountTabProps {
  user: HubUser;
  form: AccountForm;
  onLogout: () => void;
}

export function AccountTab({ user, form, onLogout }: AccountTabProps) {
  const { t } = useI18n();
  const storedAvatar = useAvatar();
  const fileInput = useRef<HTMLInputElement>(null);
  const avatar = user.avatar ?? storedAvatar;
  const unchanged = form.nickname.trim() === (user.nickname ?? '');

  return (
    <Card title={t('settings.accountInfo')} icon="user">
      <div className="settings-kv">
        {user.email && <KeyValue k={t('settings.email')} v={user.email} />}
        {user.phone && <KeyValue k={t('settings.phone')} v={user.phone} />}
        <KeyValue k={t('settings.userId')} v={<span className="mono">{user.id || '-'}</span>} />
        <KeyValue k={t('settings.plan')} v={user.plan ? planName(t, user.plan) : '-'} />
      </div>

      <div className="settings-avatar">
        <div className="settings-avatar-preview" aria-hidden="true">
          {avatar ? <img src={avatar} alt="" /> : <span className="settings-avatar-letter">{avatarLetter(user)}</span>}
        </div>
        <div className="settings-avatar-text">
          <div className="settings-avatar-label">{t('settings.avatar')}</div>
          <div className="settings-avatar-hint muted">{t('settings.avatarHint')}</div>
          <div className="settings-avatar-actions">
            <Button size="small" disabled={form.busy} onClick={() => fileInput.current?.click()}>
              {t(avatar ? 'settings.avatarChange' : 'settings.avatarUpload')}
            </Button>
            {avatar && (
              <Button size="small" variant="ghost" disabled={form.busy} onClick={() => void form.saveAvatar(null)}>
                {t('settings.avatarRemove')}
              </Button>
            )}
            <input ref={fileInput} type="file" accept="image/*" hidden data-avatar-input onChange={form.pickFile} />
          </div>
        </div>
      </div>

      <form className="settings-form" onSubmit={(e) => void form.saveNickname(e)}>
        <Field
          label={t('settings.nickname')}
          name="nickname"
          placeholder={t('settings.nicknamePlaceholder')}
          maxLength={NICKNAME_MAX_LENGTH}
          autoComplete="nickname"
          value={form.nickname}
          onChange={(e) => form.setNickname(e.target.value)}
        />
        <MessageLine message={form.message} />
        <div className="settings-actions">
          <Button type="submit" variant="primary" disabled={form.busy || unchanged}>
            {form.busy ? t('common.submitting') : t('common.save')}
          </Button>
        </div>
      </form>

      <div className="settings-logout-row">
        <Button variant="danger" className="settings-logout" onClick={onLogout}>
          {t('settings.logout')}
        </Button>
      </div>
    </Card>
  );
}
