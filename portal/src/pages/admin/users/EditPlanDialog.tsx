// An account's plan and its expiry date. The date means "until the end of that day" where the
// administrator is; a free plan has no expiry.

import { useState } from 'react';
import { useErrorText, useI18n } from '../../../i18n';
import { adminUpdateUser } from '../../../lib/hub/adminApi';
import { Button } from '../../../ui/widgets/Button';
import { ErrorText } from '../../../ui/widgets/ErrorState';
import { Modal } from '../../../ui/widgets/Modal';
import { useStillOpen } from '../../../ui/widgets/useStillOpen';
import { Select } from '../../../ui/widgets/Select';
import { planExpiryDate, planExpiryIso } from '../adminFormat';
import { hubTarget } from '../adminSession';
import type { AdminUserRow } from '../adminTypes';

export interface EditPlanDialogProps {
  user: AdminUserRow;
  onClose: () => void;
  onSaved: () => void;
}

export function EditPlanDialog({ user, onClose, onSaved }: EditPlanDialogProps) {
  const { t } = useI18n();
  const errorText = useErrorText();
  const [plan, setPlan] = useState(user.plan === 'pro' || user.plan === 'team' ? user.plan : 'free');
  // The day the stored expiry falls on where the administrator is (not the UTC date, which west of UTC is
  // the next day and would move the expiry a day later with every save).
  const [date, setDate] = useState(() => planExpiryDate(user.planExpiresAt));
  const [opened] = useState(() => ({ plan, date }));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const stillOpen = useStillOpen();

  const save = async () => {
    const hub = hubTarget();
    if (!hub || saving) return;
    setSaving(true);
    setError(null);
    try {
      await adminUpdateUser(hub.base, hub.token, user.id, { plan, planExpiresAt: planExpiryIso(plan, date) });
      // Closed meanwhile (maybe another dialog is open now): the answer is not acted on.
      if (stillOpen()) onSaved();
    } catch (e) {
      if (!stillOpen()) return;
      setError(e ?? new Error(String(e)));
      setSaving(false);
    }
  };

  return (
    <Modal title={t('admin.editPlan')} icon="tag" onClose={onClose} dirty={plan !== opened.plan || date !== opened.date}>
      <div className="field">
        <span className="field-label">{t('admin.thPlan')}</span>
        <Select
          value={plan}
          title={t('admin.thPlan')}
          onChange={setPlan}
          options={[
            { value: 'free', label: t('admin.planFree') },
            { value: 'pro', label: t('admin.planPro') },
            { value: 'team', label: t('admin.planTeam') },
          ]}
        />
      </div>
      <label className="field">
        <span className="field-label">{t('admin.planExpiresLabel')}</span>
        <input type="date" value={date} disabled={plan === 'free'} onChange={(e) => setDate(e.target.value)} />
        <span className="field-hint">{t('admin.planExpiresHint')}</span>
      </label>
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
