// The admin console's node pricing tab: the daily price of a billable node, the free allowance per account and
// the balance-warning thresholds, with the Hub's price examples.

import { useCallback, useEffect, useState, type ChangeEvent } from 'react';
import { useErrorText, useI18n } from '../../../i18n';
import { adminGetNodeBilling, adminSaveNodeBilling } from '../../../lib/hub/adminApi';
import { getHubBaseUrl, getHubToken } from '../../../lib/hub/session';
import { Button } from '../../../ui/widgets/Button';
import { Card } from '../../../ui/widgets/Card';
import { ErrorState } from '../../../ui/widgets/ErrorState';
import { Field } from '../../../ui/widgets/Field';
import { PageSkeleton } from '../../../ui/widgets/PageSkeleton';
import { formatWarnDays, isWholeAtLeast0, numberFromField, parseWarnDays } from './pricingForm';
import '../wallet/money.css';
import './pricing.css';

export interface NodeBillingPricing {
  dailyPriceCents: number;
  freeNodes: number;
  warnDays: number[];
  /** Keys a newer Hub adds travel back unchanged. */
  [key: string]: unknown;
}

export interface PricingExample {
  totalNodes: number;
  billableNodes: number;
  dailyYuan: number;
  monthlyYuan: number;
}

export interface NodeBillingAnswer {
  pricing: NodeBillingPricing;
  isDefault: boolean;
  examples: PricingExample[];
}

const yuan = (n: number) => '¥' + Number(n).toFixed(2);

export function AdminPricingTab() {
  const { t } = useI18n();
  const errorText = useErrorText();
  const [answer, setAnswer] = useState<NodeBillingAnswer | null>(null);
  const [form, setForm] = useState<NodeBillingPricing | null>(null);
  const [warnText, setWarnText] = useState('');
  const [loaded, setLoaded] = useState(false);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const [error, setError] = useState('');

  const load = useCallback(async () => {
    const token = getHubToken();
    if (!token) return;
    try {
      const data = await adminGetNodeBilling<NodeBillingAnswer>(getHubBaseUrl(), token);
      setAnswer(data);
      setForm({ ...data.pricing });
      setWarnText(formatWarnDays(data.pricing.warnDays));
      setError('');
    } catch (e) {
      setError(errorText(e));
    } finally {
      setLoaded(true);
    }
  }, [errorText]);

  useEffect(() => {
    void load();
  }, [load]);

  const setNumber = (key: 'dailyPriceCents' | 'freeNodes') => (e: ChangeEvent<HTMLInputElement>) => {
    const value = numberFromField(e.target.value);
    setForm((f) => (f ? { ...f, [key]: value } : f));
    setSaved(false);
  };

  const save = async () => {
    const token = getHubToken();
    if (!token || !form) return;
    setSaving(true);
    try {
      const { pricing } = await adminSaveNodeBilling<NodeBillingPricing>(getHubBaseUrl(), token, {
        ...form,
        warnDays: parseWarnDays(warnText),
      });
      setForm({ ...pricing });
      setWarnText(formatWarnDays(pricing.warnDays));
      setError('');
      setSaved(true);
      void load();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  if (!loaded) return <PageSkeleton />;
  if (!answer || !form) {
    return (
      <div className="admin-pricing adm-money">
        <ErrorState onRetry={() => void load()}>{error || t('admin.loadFailed')}</ErrorState>
      </div>
    );
  }

  const priceValid = isWholeAtLeast0(form.dailyPriceCents);
  const freeValid = isWholeAtLeast0(form.freeNodes);

  return (
    <div className="admin-pricing adm-money">
      <Card
        title={t('admin.nodePricing')}
        icon="tag"
        tone="violet"
        extra={<span className="muted">{answer.isDefault ? t('admin.pricingDefault') : t('admin.pricingCustom')}</span>}
      >
        <p className="muted adm-intro">{t('admin.nodePricingIntro')}</p>
        <div className="adm-form-row">
          <Field
            label={t('admin.dailyPrice')}
            hint={t('admin.centsPerNodeDay')}
            type="number"
            min={1}
            step={1}
            value={form.dailyPriceCents}
            aria-invalid={!priceValid || undefined}
            onChange={setNumber('dailyPriceCents')}
          />
          <Field
            label={t('admin.freeNodes')}
            hint={t('admin.freeNodesHint')}
            type="number"
            min={0}
            max={1000}
            value={form.freeNodes}
            aria-invalid={!freeValid || undefined}
            onChange={setNumber('freeNodes')}
          />
          <Field
            label={t('admin.warnDays')}
            hint={t('admin.warnDaysHint')}
            placeholder="15,7,3"
            value={warnText}
            onChange={(e) => {
              setWarnText(e.target.value);
              setSaved(false);
            }}
          />
        </div>
        {error && <div className="banner error" role="alert">{error}</div>}
        {saved && <div className="banner info">{t('admin.pricingSaved')}</div>}
        <div className="admin-actions">
          <Button variant="primary" disabled={saving || !priceValid || !freeValid} onClick={() => void save()}>
            {saving ? t('common.submitting') : t('admin.savePricing')}
          </Button>
          <Button variant="ghost" onClick={() => void load()}>
            {t('common.refresh')}
          </Button>
        </div>
      </Card>
      <Card title={t('admin.pricingExamples')} icon="activity" tone="blue">
        <div className="adm-table-wrap">
          <table className="adm-table">
            <thead>
              <tr>
                <th className="num">{t('admin.colTotalNodes')}</th>
                <th className="num">{t('admin.colBillableNodes')}</th>
                <th className="num">{t('admin.colDaily')}</th>
                <th className="num">{t('admin.colMonthly')}</th>
              </tr>
            </thead>
            <tbody>
              {answer.examples.map((ex) => (
                <tr key={ex.totalNodes}>
                  <td className="num">{ex.totalNodes}</td>
                  <td className="num">{ex.billableNodes}</td>
                  <td className="num money">{yuan(ex.dailyYuan)}</td>
                  <td className="num money">{yuan(ex.monthlyYuan)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </Card>
    </div>
  );
}
