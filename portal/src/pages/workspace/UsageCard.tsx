// The usage card of the workspace summary: the tokens the user's devices spent and what they cost, today
// and over the last 30 UTC days, each opening a breakdown. It loads again when the browser tab returns
// and when the network comes back.

import { useCallback, useEffect, useRef, useState } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { UsageReport } from '../../lib/hub/types';
import { getHubUsage } from '../../lib/hub/workApi';
import { currencyName, formatMoney, formatTokens, totalTokens, usageDateRange } from '../../ui/format';
import { Button } from '../../ui/widgets/Button';
import { cx } from '../../ui/widgets/cx';
import { ErrorState } from '../../ui/widgets/ErrorState';
import { Icon } from '../../ui/widgets/Icon';
import { Select } from '../../ui/widgets/Select';
import { Tooltip } from '../../ui/widgets/Tooltip';
import { useLatestGuard } from '../common';
import { UsageDialog } from './UsageDialog';
import { readUsageCurrency, readUsageRate, storeUsageDisplay, totalOf, type UsageGrouping } from './usageModel';
import './usage.css';

type UsageRange = 'today' | '30d';
const CURRENCIES = ['USD', 'CNY'] as const;

export function UsageCard() {
  const { t, lang } = useI18n();
  const errorText = useErrorText();
  const errorTextRef = useRef(errorText);
  errorTextRef.current = errorText;
  const guard = useLatestGuard();
  const [reports, setReports] = useState<Record<UsageRange, UsageReport | null>>({ today: null, '30d': null });
  const [error, setError] = useState('');
  const [firstLoad, setFirstLoad] = useState(true);
  const [loadedOnce, setLoadedOnce] = useState(false);
  const [noAuth, setNoAuth] = useState(false);
  const [open, setOpen] = useState<UsageRange | null>(null);
  const [grouping, setGrouping] = useState<UsageGrouping>('project');
  const [currency, setCurrency] = useState(readUsageCurrency);
  const [rate, setRate] = useState(readUsageRate);

  useEffect(() => storeUsageDisplay(currency, rate), [currency, rate]);

  const load = useCallback(async () => {
    const token = getHubToken();
    if (!token) {
      setNoAuth(true);
      setFirstLoad(false);
      setLoadedOnce(true);
      return;
    }
    setNoAuth(false);
    const ticket = guard.next();
    const base = getHubBaseUrl();
    try {
      // Both ranges are asked together and shown together.
      const [today, month] = await Promise.all([getHubUsage(base, token, usageDateRange(1)), getHubUsage(base, token, usageDateRange(30))]);
      if (!guard.isLatest(ticket)) return;
      setReports({ today, '30d': month });
      setError('');
    } catch (e) {
      if (guard.isLatest(ticket)) setError(errorTextRef.current(e));
    } finally {
      if (guard.isLatest(ticket)) {
        setFirstLoad(false);
        setLoadedOnce(true);
      }
    }
  }, [guard]);

  useEffect(() => {
    void load();
    const onVisible = () => {
      if (!document.hidden) void load();
    };
    const onOnline = () => void load();
    document.addEventListener('visibilitychange', onVisible);
    window.addEventListener('online', onOnline);
    return () => {
      document.removeEventListener('visibilitychange', onVisible);
      window.removeEventListener('online', onOnline);
    };
  }, [load]);

  const money = (usd: number) => formatMoney(usd, currency, rate, lang);
  const month = reports['30d'];
  const figure = (range: UsageRange, label: string) => {
    const report = reports[range];
    const pending = !loadedOnce || !report;
    const total = totalOf(report);
    return (
      <Tooltip content={t('wsUsage.utcTip')} className="ws-usage-fig-wrap">
        <button
          type="button"
          className={cx('ws-usage-fig', 'ws-usage-fig-' + (range === 'today' ? 'today' : 'month'))}
          data-range={range}
          disabled={pending}
          onClick={() => setOpen(range)}
        >
          <span className="ws-usage-fig-label">{label}</span>
          <span className={cx('ws-usage-tokens', pending && 'is-pending')}>
            {pending ? '—' : formatTokens(totalTokens(total))} <small>{t('wsUsage.tokensUnit')}</small>
          </span>
          <span className="ws-usage-cost">{pending ? '—' : money(total.costUsd)}</span>
          <Icon name="chevronRight" size={14} className="ws-usage-chevron" />
        </button>
      </Tooltip>
    );
  };

  return (
    <section className="ws-usage" aria-label={t('wsUsage.title')}>
      <div className="ws-usage-head">
        <h2>{t('wsUsage.title')}</h2>
        <span className="ws-task-gap" />
        <Select<string>
          size="sm"
          value={currency}
          options={CURRENCIES.map((c) => ({ value: c, label: currencyName(c, lang) }))}
          onChange={setCurrency}
          className="ws-usage-currency"
        />
        {currency !== 'USD' && (
          <Tooltip content={t('wsUsage.rateTip')}>
            <input
              className="ws-usage-rate"
              type="number"
              step={0.01}
              aria-label={t('wsUsage.rate')}
              value={rate}
              onChange={(e) => {
                const n = Number(e.target.value);
                // An emptied or unreadable entry converts at 1 until the user types a rate again.
                setRate(e.target.value.trim() !== '' && Number.isFinite(n) ? n : 0);
              }}
            />
          </Tooltip>
        )}
        <Button size="small" disabled={firstLoad} onClick={() => void load()}>
          <Icon name="refresh" size={13} />
          {t('common.refresh')}
        </Button>
      </div>
      {error !== '' && <ErrorState onRetry={() => void load()}>{error}</ErrorState>}
      {noAuth && <p className="muted">{t('wsUsage.noAuth')}</p>}
      <div className="ws-usage-figs">
        {figure('today', t('wsUsage.today'))}
        {figure('30d', t('wsUsage.last30'))}
      </div>
      {loadedOnce && error === '' && !noAuth && (month?.total?.calls ?? 0) === 0 && <p className="muted ws-usage-nodata">{t('wsUsage.noData')}</p>}
      {open && (
        <UsageDialog
          title={t(open === 'today' ? 'wsUsage.detailToday' : 'wsUsage.detail30')}
          report={reports[open]}
          grouping={grouping}
          onGrouping={setGrouping}
          currency={currency}
          rate={rate}
          onClose={() => setOpen(null)}
        />
      )}
    </section>
  );
}
