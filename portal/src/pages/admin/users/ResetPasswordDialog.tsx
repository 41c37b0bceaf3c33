// A new password for an account, typed twice; the Hub signs the account out everywhere.

import { useState } from 'react';
import { useErrorText, useI18n } from '../../../i18n';
import { adminSetUserPassword } from '../../../lib/hub/adminApi';
import { Button } from '../../../ui/widgets/Button';
import { ErrorText } from '../../../ui/widgets/ErrorState';
import { Modal } from '../../../ui/widgets/Modal';
import { useStillOpen } from '../../../ui/widgets/useStillOpen';
import { contactOf } from '../adminFormat';
import { hubTarget } from '../adminSession';
import type { AdminUserRow } from '../adminTypes';

export const MIN_PASSWORD_LENGTH = 6;

export interface ResetPasswordDialogProps {
  user: AdminUserRow;
  onClose: () => void;
  onSaved: () => void;
}

export function ResetPasswordDialog({ user, onClose, onSaved }: ResetPasswordDialogProps) {
  const { t } = useI18n();
  const errorText = useErrorText();
  const [password, setPassword] = useState('');
  const [again, setAgain] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const stillOpen = useStillOpen();

  const save = async () => {
    const hub = hubTarget();
    if (!hub || saving) return;
    // Checked before anything is sent; the password goes out exactly as typed.
    if (password.length < MIN_PASSWORD_LENGTH) return setError(new Error(t('admin.passwordTooShort')));
    if (password !== again) return setError(new Error(t('admin.passwordMismatch')));
    setSaving(true);
    setError(null);
    try {
      await adminSetUserPassword(hub.base, hub.token, user.id, password);
      // Closed meanwhile (maybe another dialog is open now): the answer is not acted on.
      if (stillOpen()) onSaved();
    } catch (e) {
      if (!stillOpen()) return;
      setError(e ?? new Error(String(e)));
      setSaving(false);
    }
  };

  return (
    <Modal title={t('admin.resetPassword')} icon="lock" onClose={onClose} dirty={password !== '' || again !== ''}>
      <p className="muted">{contactOf(user)}</p>
      <label className="field">
        <span className="field-label">{t('admin.newPassword')}</span>
        <input type="password" autoComplete="new-password" autoFocus maxLength={128} value={password} onChange={(e) => setPassword(e.target.value)} />
      </label>
      <label className="field">
        <span className="field-label">{t('admin.confirmPassword')}</span>
        <input type="password" autoComplete="new-password" maxLength={128} value={again} onChange={(e) => setAgain(e.target.value)} />
        <span className="field-hint">{t('admin.passwordHint')}</span>
      </label>
      <p className="muted admin-note">{t('admin.passwordKickNotice')}</p>
      {error != null && <ErrorText>{errorText(error)}</ErrorText>}
      <div className="modal-actions">
        <Button onClick={onClose}>{t('common.close')}</Button>
        <Button variant="primary" disabled={saving} onClick={() => void save()}>
          {saving ? t('common.submitting') : t('common.save')}
        </Button>
      </div>
    </Modal>
  );
}
