// Refunds money to an account from its balance, on the finance tab. With an order id the Hub checks the
// order belongs to the account and marks it refunded, which also prevents refunding it twice.

import { useState } from 'react';
import { useErrorText, useI18n } from '../../../i18n';
import { adminRefundUser } from '../../../lib/hub/adminApi';
import { Button } from '../../../ui/widgets/Button';
import { Card } from '../../../ui/widgets/Card';
import { Field } from '../../../ui/widgets/Field';
import { hubTarget } from '../adminSession';
import { isPositiveAmount, refundResultParts, yuanFromField, yuanOfCents } from './walletModel';
import './money.css';

export function AdminRefundForm() {
  const { t } = useI18n();
  const errorText = useErrorText();
  const [userId, setUserId] = useState('');
  const [amount, setAmount] = useState('');
  const [orderId, setOrderId] = useState('');
  const [reason, setReason] = useState('');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState('');
  const [result, setResult] = useState('');
  const yuan = yuanFromField(amount);
  // A refund of nothing or of a negative amount would credit the account instead; the reason goes to the audit.
  const ready = !!userId.trim() && isPositiveAmount(yuan) && !!reason.trim();

  const submit = async () => {
    const hub = hubTarget();
    if (!hub || !ready) return;
    setSending(true);
    setError('');
    setResult('');
    try {
      const order = orderId.trim();
      const answer = await adminRefundUser(hub.base, hub.token, userId.trim(), {
        amountYuan: yuan,
        reason: reason.trim(),
        ...(order ? { orderId: order } : {}),
      });
      // The refund is done once the Hub accepted it, whatever its answer holds: the line says so, and says
      // only the amounts it confirms (the form is cleared either way, so that it is not sent twice).
      const { amountCents, balanceCents } = refundResultParts(answer);
      let text = t('admin.refundDone') + ' ' + (amountCents === null ? '· ' + t('admin.refundAmountUnknown') : yuanOfCents(amountCents));
      if (balanceCents !== null) text += ' · ' + t('admin.balanceAfter') + ' ' + yuanOfCents(balanceCents);
      setResult(text);
      setAmount('');
      setReason('');
      setOrderId('');
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSending(false);
    }
  };

  return (
    <div className="adm-money admin-refund">
      <Card title={t('admin.refundTitle')} icon="tag" tone="amber">
        <p className="muted adm-intro">{t('admin.refundIntro')}</p>
        <div className="adm-form-row">
          <Field label={t('admin.refundUser')} placeholder="userId" value={userId} onChange={(e) => setUserId(e.target.value)} />
          <Field
            label={t('admin.refundAmount')}
            type="number"
            min={0.01}
            step={0.01}
            value={amount}
            aria-invalid={(amount.trim() !== '' && !isPositiveAmount(yuan)) || undefined}
            onChange={(e) => setAmount(e.target.value)}
          />
        </div>
        <div className="adm-form-row">
          <Field label={t('admin.refundOrder')} placeholder={t('admin.refundOrderHint')} value={orderId} onChange={(e) => setOrderId(e.target.value)} />
          <Field label={t('admin.refundReason')} maxLength={200} value={reason} onChange={(e) => setReason(e.target.value)} />
        </div>
        {error && <div className="banner error" role="alert">{error}</div>}
        {result && <div className="banner info" role="status">{result}</div>}
        <div className="admin-actions">
          <Button variant="danger" disabled={sending || !ready} onClick={() => void submit()}>
            {sending ? t('common.submitting') : t('admin.doRefund')}
          </Button>
        </div>
      </Card>
    </div>
  );
}
