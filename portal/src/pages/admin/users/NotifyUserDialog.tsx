// A notification to one account: a title, and a body when there is one.

import { useState } from 'react';
import { useErrorText, useI18n } from '../../../i18n';
import { adminNotifyUser } from '../../../lib/hub/adminApi';
import { Button } from '../../../ui/widgets/Button';
import { ErrorText } from '../../../ui/widgets/ErrorState';
import { Modal } from '../../../ui/widgets/Modal';
import { hubTarget } from '../adminSession';

export interface NotifyUserDialogProps {
  userId: string;
  onClose: () => void;
  onSent: () => void;
}

export function NotifyUserDialog({ userId, onClose, onSent }: NotifyUserDialogProps) {
  const { t } = useI18n();
  const errorText = useErrorText();
  const [title, setTitle] = useState('');
  const [body, setBody] = useState('');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<unknown>(null);

  const send = async () => {
    const hub = hubTarget();
    const text = title.trim();
    if (!hub || !text || sending) return;
    setSending(true);
    setError(null);
    try {
      const trimmedBody = body.trim();
      await adminNotifyUser(hub.base, hub.token, userId, trimmedBody ? { title: text, body: trimmedBody } : { title: text });
      onSent();
    } catch (e) {
      setError(e ?? new Error(String(e)));
      setSending(false);
    }
  };

  return (
    <Modal title={t('admin.notify')} icon="bell" onClose={onClose} dirty={title.trim() !== '' || body.trim() !== ''}>
      <label className="field">
        <span className="field-label">{t('admin.notifyTitle')}</span>
        <input autoFocus maxLength={120} value={title} onChange={(e) => setTitle(e.target.value)} />
      </label>
      <label className="field">
        <span className="field-label">{t('admin.notifyBody')}</span>
        <textarea className="cq-input" rows={4} maxLength={2000} value={body} onChange={(e) => setBody(e.target.value)} />
      </label>
      {error != null && <ErrorText>{errorText(error)}</ErrorText>}
      <div className="modal-actions">
        <Button onClick={onClose}>{t('common.close')}</Button>
        <Button variant="primary" disabled={sending || !title.trim()} onClick={() => void send()}>
          {sending ? t('common.submitting') : t('admin.notify')}
        </Button>
      </div>
    </Modal>
  );
}
