// An administrator credits an account's balance directly; the Hub records it as an admin top-up with the
// operator's name.

import { useState } from 'react';
import { useErrorText, useI18n } from '../../../i18n';
import { adminAdjustWallet } from '../../../lib/hub/adminApi';
import { Button } from '../../../ui/widgets/Button';
import { Field } from '../../../ui/widgets/Field';
import { Modal } from '../../../ui/widgets/Modal';
import { hubTarget } from '../adminSession';
import { isPositiveAmount, yuanFromField } from './walletModel';
import './money.css';

export interface AdminTopupDialogProps {
  userId: string;
  onClose: () => void;
  /** The credit went through: the owner closes the dialog and loads the wallet again. */
  onDone: () => void;
}

export function AdminTopupDialog({ userId, onClose, onDone }: AdminTopupDialogProps) {
  const { t } = useI18n();
  const errorText = useErrorText();
  const [amount, setAmount] = useState('');
  const [reason, setReason] = useState('');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState('');
  const yuan = yuanFromField(amount);
  const valid = isPositiveAmount(yuan);

  const confirm = async () => {
    const hub = hubTarget();
    if (!hub || !valid) return;
    setSending(true);
    setError('');
    try {
      await adminAdjustWallet(hub.base, hub.token, userId, { amountYuan: yuan, note: reason.trim() });
      onDone();
    } catch (e) {
      setError(errorText(e));
      setSending(false);
    }
  };

  return (
    <Modal title={t('admin.topupForUser')} icon="storage" onClose={sending ? () => {} : onClose} dirty={amount.trim() !== '' || reason.trim() !== ''} className="adm-money admin-topup-dialog">
      <p className="muted adm-intro">{t('admin.topupIntro')}</p>
      <Field label={t('admin.topupAmount')} type="number" min={0.01} step={0.01} value={amount} autoFocus onChange={(e) => setAmount(e.target.value)} />
      <Field label={t('admin.topupReason')} maxLength={160} value={reason} onChange={(e) => setReason(e.target.value)} />
      {error && <div className="banner error" role="alert">{error}</div>}
      <div className="admin-actions">
        <Button variant="primary" disabled={sending || !valid} onClick={() => void confirm()}>
          {sending ? t('common.submitting') : t('admin.topupConfirm')}
        </Button>
        <Button disabled={sending} onClick={onClose}>
          {t('common.cancel')}
        </Button>
      </div>
    </Modal>
  );
}
