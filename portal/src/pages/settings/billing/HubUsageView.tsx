// The account devices' token usage over today, 7 or 30 days (UTC dates): totals, a bar per day and a row
// per device, with costs in US dollars shown in the display currency that the workspace's usage card
// shares.

import { useEffect, useMemo, useState } from 'react';
import { useErrorText, useI18n } from '../../../i18n';
import { getHubUsage } from '../../../lib/hub/workApi';
import { getHubBaseUrl, getHubToken } from '../../../lib/hub/session';
import type { UsageReport } from '../../../lib/hub/types';
import { currencyName } from '../../../ui/format';
import { cx } from '../../../ui/widgets/cx';
import { EmptyState } from '../../../ui/widgets/EmptyState';
import { Select } from '../../../ui/widgets/Select';
import { Spinner } from '../../../ui/widgets/Spinner';
import { useLatestGuard } from '../../common';
import {
  cacheSharePercent,
  dayBarHeight,
  dayWithoutYear,
  formatTokensShort,
  formatUsageMoney,
  readUsageCurrency,
  readUsageRate,
  sortByCost,
  USAGE_RANGES,
  usageRangeDates,
  writeUsageCurrency,
  writeUsageRate,
  type UsageRange,
} from './billingFormat';

const RANGE_LABELS: Record<UsageRange, string> = { today: 'cw.usageToday', '7d': 'cw.usage7d', '30d': 'cw.usage30d' };
const CURRENCIES = ['USD', 'CNY'] as const;

const n = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function HubUsageView() {
  const { t, lang } = useI18n();
  const errorText = useErrorText();
  const guard = useLatestGuard();
  const [range, setRange] = useState<UsageRange>('7d');
  const [currency, setCurrency] = useState(readUsageCurrency);
  const [rateText, setRateText] = useState(() => String(readUsageRate()));
  const [report, setReport] = useState<UsageReport | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const rate = rateText.trim() === '' || !Number.isFinite(Number(rateText)) ? 0 : Number(rateText);
  const { from, to } = usageRangeDates(range);

  useEffect(() => writeUsageCurrency(currency), [currency]);
  useEffect(() => writeUsageRate(rate), [rate]);

  useEffect(() => {
    const token = getHubToken();
    if (!token) return;
    const ticket = guard.next();
    setLoading(true);
    getHubUsage(getHubBaseUrl(), token, { from, to, groupBy: 'day' }).then(
      (answer) => {
        if (!guard.isLatest(ticket)) return;
        setReport(answer ?? null);
        setError(null);
        setLoading(false);
      },
      (e) => {
        if (!guard.isLatest(ticket)) return;
        setError(errorText(e));
        setLoading(false);
      },
    );
    // The error wording is taken as it is when the answer comes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [from, to, guard]);

  const money = (usd: unknown) => formatUsageMoney(n(usd), currency, rate, lang);
  const total = report?.total;
  const days = report?.days ?? [];
  const busiest = useMemo(() => days.reduce((m, d) => Math.max(m, n(d.agg?.input) + n(d.agg?.output)), 0), [days]);
  const nodes = useMemo(() => sortByCost(report?.nodes ?? []), [report]);

  if (loading && report === null && error === null) return <Spinner />;
  return (
    <div className="usage-view">
      <div className="usage-toolbar">
        <div className="usage-seg" role="group">
          {USAGE_RANGES.map((r) => (
            <button key={r} type="button" className={cx('usage-segbtn', range === r && 'active')} aria-pressed={range === r} onClick={() => setRange(r)}>
              {t(RANGE_LABELS[r])}
            </button>
          ))}
        </div>
        <span className="usage-range muted">
          {from} – {to}
        </span>
        <span className="usage-currency">
          <Select<string>
            value={currency}
            options={CURRENCIES.map((c) => ({ value: c, label: currencyName(c, lang) }))}
            onChange={setCurrency}
            size="sm"
            title={t('cw.usageCurrency')}
          />
          {currency.toUpperCase() !== 'USD' && (
            <label className="usage-rate">
              <span>{t('cw.usageRate')}</span>
              <input type="number" step={0.01} name="usageRate" value={rateText} onChange={(e) => setRateText(e.target.value)} />
            </label>
          )}
        </span>
      </div>
      {error && (
        <p className="msg-err" role="alert">
          {error}
        </p>
      )}
      <div className="usage-stats">
        <UsageStat label={t('cw.usageCalls')} value={String(n(total?.calls))} />
        <UsageStat label={t('cw.usageInput')} value={formatTokensShort(n(total?.input))} />
        <UsageStat label={t('cw.usageOutput')} value={formatTokensShort(n(total?.output))} />
        <UsageStat label={t('cw.usageCache')} value={`${formatTokensShort(n(total?.cacheRead))} (${cacheSharePercent(n(total?.input), n(total?.cacheRead))}%)`} />
        <UsageStat label={t('cw.usageCost')} value={money(total?.costUsd)} className="usage-stat-cost" />
      </div>

      <div className="usage-section-title">{t('cw.usageByDay')}</div>
      {days.length === 0 ? (
        <EmptyState>{t('cw.usageEmpty')}</EmptyState>
      ) : (
        <div className="usage-chart">
          {days.map((d) => {
            const input = n(d.agg?.input);
            const output = n(d.agg?.output);
            return (
              <div
                key={d.key}
                className="usage-chart-col"
                title={`${d.key} · ${t('cw.usageInput')} ${input} / ${t('cw.usageOutput')} ${output} · ${money(d.agg?.costUsd)}`}
              >
                <div className="usage-chart-bar" style={{ height: dayBarHeight(input + output, busiest) }} />
                <div className="usage-chart-label">{dayWithoutYear(d.key)}</div>
              </div>
            );
          })}
        </div>
      )}

      <div className="usage-section-title">{t('cw.usageByNode')}</div>
      {nodes.length === 0 ? (
        <EmptyState>{t('cw.usageEmpty')}</EmptyState>
      ) : (
        <div className="usage-nodes">
          {nodes.map((row) => (
            <div key={row.nodeId} className="usage-node" data-node={row.nodeId}>
              <span className="usage-node-id mono" title={row.nodeId}>
                {row.nodeId}
              </span>
              <span className="usage-node-fig">
                {t('cw.usageCalls')} {n(row.agg?.calls)}
              </span>
              <span className="usage-node-fig">
                {t('cw.usageInput')} {formatTokensShort(n(row.agg?.input))}
              </span>
              <span className="usage-node-fig">
                {t('cw.usageOutput')} {formatTokensShort(n(row.agg?.output))}
              </span>
              <span className="usage-node-cost">{money(row.agg?.costUsd)}</span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

function UsageStat({ label, value, className }: { label: string; value: string; className?: string }) {
  return (
    <div className={cx('usage-stat', className)}>
      <div className="usage-stat-label">{label}</div>
      <div className="usage-stat-value">{value}</div>
    </div>
  );
}
