// The request for access to the hosted-model API, or the note that one is waiting for an answer.

import { useState } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { requestApiAccess } from '../../lib/hub/billingApi';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import { navigate } from '../../context/router';
import { Button } from '../../ui/widgets/Button';
import { Card } from '../../ui/widgets/Card';
import { TimeText } from '../../ui/widgets/TimeText';
import type { ApiServiceView } from './apiService';

export const PURPOSE_MIN_LENGTH = 5;

export interface AccessRequestCardProps {
  view: ApiServiceView;
  onSubmitted: () => void;
}

export function AccessRequestCard({ view, onSubmitted }: AccessRequestCardProps) {
  const { t } = useI18n();
  const errorText = useErrorText();
  const [purpose, setPurpose] = useState('');
  const [volume, setVolume] = useState('');
  const [contact, setContact] = useState('');
  const [submitting, setSubmitting] = useState(false);
  const [submitted, setSubmitted] = useState(false);
  const [error, setError] = useState<unknown>(null);

  if (view.request?.status === 'pending' || submitted) {
    return (
      <Card title={t('api.pendingTitle')} icon="clock" tone="amber" className="api-pending">
        <p>{t('api.pendingBody')}</p>
        <p className="muted">
          {t('api.submittedAt')} {view.request ? <TimeText value={view.request.at} fallback="—" /> : '—'}
        </p>
      </Card>
    );
  }

  const canSubmit = purpose.trim().length >= PURPOSE_MIN_LENGTH && !submitting;
  const submit = async () => {
    const token = getHubToken();
    if (!token || !canSubmit) return;
    setSubmitting(true);
    setError(null);
    try {
      const body: { purpose: string; monthlyVolume?: string; contact?: string } = { purpose: purpose.trim() };
      if (volume.trim()) body.monthlyVolume = volume.trim();
      if (contact.trim()) body.contact = contact.trim();
      await requestApiAccess(getHubBaseUrl(), token, body);
      setSubmitted(true);
      onSubmitted();
    } catch (e) {
      setError(e ?? new Error(String(e)));
    } finally {
      setSubmitting(false);
    }
  };

  return (
    <Card title={t('api.applyTitle')} icon="globe" tone="violet" className="api-apply">
      <div className="api-form">
        <p className="muted">{t('api.applyIntro')}</p>
        <p className="api-benefits">{t('api.applyBenefits')}</p>
        {view.request?.status === 'rejected' && <p className="notice notice-warn">{t('api.rejectedHint')}</p>}
        <label className="field">
          <span className="field-label">{t('api.fieldPurpose')}</span>
          <textarea
            name="purpose"
            rows={4}
            maxLength={500}
            placeholder={t('api.fieldPurposeHint')}
            value={purpose}
            onChange={(e) => setPurpose(e.target.value)}
          />
        </label>
        <label className="field">
          <span className="field-label">{t('api.fieldVolume')}</span>
          <input name="monthlyVolume" maxLength={100} placeholder={t('api.fieldVolumeHint')} value={volume} onChange={(e) => setVolume(e.target.value)} />
        </label>
        <label className="field">
          <span className="field-label">{t('api.fieldContact')}</span>
          <input name="contact" maxLength={200} placeholder={t('api.fieldContactHint')} value={contact} onChange={(e) => setContact(e.target.value)} />
        </label>
        {error != null && <p className="notice notice-err">{errorText(error)}</p>}
        <div className="row">
          <Button variant="primary" className="api-submit" disabled={!canSubmit} onClick={() => void submit()}>
            {submitting ? t('common.submitting') : t('api.submit')}
          </Button>
          <Button variant="ghost" onClick={() => navigate('/workspace')}>
            {t('common.back')}
          </Button>
        </div>
      </div>
    </Card>
  );
}
