// The hosted-model API page: whether the account is open (and the access request when not), the balance,
// today's and 30 days' spend, 30 days of usage by day or by model, the node billing, the top-ups, and the
// top-up dialog. A page of its own at /topup; embedded in the settings page's API tab.

import { useCallback, useEffect, useRef, useState } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { getApiService, getWallet } from '../../lib/hub/billingApi';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { Wallet } from '../../lib/hub/wallet';
import { useSimpleAppBar } from '../../context/layout/AppBarProvider';
import { modeForProtocol } from '../../context/router';
import { Button } from '../../ui/widgets/Button';
import { Card } from '../../ui/widgets/Card';
import { EmptyState } from '../../ui/widgets/EmptyState';
import { ErrorState } from '../../ui/widgets/ErrorState';
import { Icon } from '../../ui/widgets/Icon';
import { PageSkeleton } from '../../ui/widgets/PageSkeleton';
import { PayChannelLabel } from '../../ui/widgets/PayChannelLabel';
import { TimeText } from '../../ui/widgets/TimeText';
import { cx } from '../../ui/widgets/cx';
import { useLatestGuard } from '../common';
import { NodeBillingCard } from '../nodeBilling/NodeBillingCard';
import { formatYuan } from '../topup/formatYuan';
import { TopupDialog } from '../topup/TopupDialog';
import { AccessRequestCard } from './AccessRequestCard';
import { formatTokensShort, numberOf, readUsageTotals, sortUsageRows, startOfDaysAgoIso, startOfTodayIso, ZERO_TOTALS, type ApiServiceView, type UsageTotals } from './apiService';
import { readTopupArrival, settingsApiAddress } from './topupArrival';
import './api.css';

export interface ApiPageProps {
  /** Shown inside another page (the settings tab) rather than as a page of its own. */
  embedded?: boolean;
}

type Grouping = 'day' | 'model';

export function ApiPage({ embedded = false }: ApiPageProps) {
  const { t, lang } = useI18n();
  const errorText = useErrorText();
  const guard = useLatestGuard();
  const [view, setView] = useState<ApiServiceView | null>(null);
  const [wallet, setWallet] = useState<Wallet | null>(null);
  const [today, setToday] = useState<UsageTotals>(ZERO_TOTALS);
  const [grouping, setGrouping] = useState<Grouping>('day');
  const [initialLoading, setInitialLoading] = useState(true);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [topupOpen, setTopupOpen] = useState(false);
  const [topupAmount, setTopupAmount] = useState<string | undefined>(undefined);

  useSimpleAppBar(t('nav.api'), { enabled: !embedded });

  // Once, on arrival under /topup: the address becomes the settings tab's and the dialog opens.
  const arrived = useRef(false);
  useEffect(() => {
    if (arrived.current) return;
    arrived.current = true;
    const mode = modeForProtocol(window.location.protocol);
    const arrival = readTopupArrival(window.location, mode);
    if (!arrival) return;
    window.history.replaceState(window.history.state, '', settingsApiAddress(window.location.href, mode));
    setTopupAmount(arrival.amount);
    setTopupOpen(true);
  }, []);

  const load = useCallback(async () => {
    const token = getHubToken();
    if (!token) return;
    const ticket = guard.next();
    const base = getHubBaseUrl();
    setBusy(true);
    const to = new Date().toISOString();
    try {
      const [monthView, walletAnswer] = await Promise.all([
        getApiService<ApiServiceView>(base, token, { from: startOfDaysAgoIso(30), to, groupBy: grouping }),
        getWallet<Wallet>(base, token),
      ]);
      if (!guard.isLatest(ticket)) return;
      setView(monthView ?? null);
      setWallet(walletAnswer ?? null);
      if (monthView?.linked) {
        const todayView = await getApiService<ApiServiceView>(base, token, { from: startOfTodayIso(), to });
        if (!guard.isLatest(ticket)) return;
        setToday(readUsageTotals(todayView));
      } else {
        setToday(ZERO_TOTALS);
      }
      setError(null);
    } catch (e) {
      if (guard.isLatest(ticket)) setError(e ?? new Error(String(e)));
    } finally {
      if (guard.isLatest(ticket)) {
        setBusy(false);
        setInitialLoading(false);
      }
    }
  }, [guard, grouping]);

  useEffect(() => {
    void load();
    // The language is a trigger too: the Hub may word names and notes in it.
  }, [load, lang]);

  if (initialLoading) return <PageSkeleton />;

  const linked = view?.linked === true;
  const month = readUsageTotals(view);
  const rows = sortUsageRows(view?.usage?.items, view?.usage?.group_by === 'model' ? 'model' : 'day');
  const byModel = view?.usage?.group_by === 'model';
  const recharges = view?.recharges?.items ?? [];

  return (
    <div className={cx('api-page', embedded && 'embedded')} data-page="api">
      <div className="api-hero">
        <Icon name="globe" size={32} className="api-hero-icon" />
        <div className="api-hero-text">
          <h1>{t('api.title')}</h1>
          <p className="muted">{t('api.subtitle')}</p>
          <div className="api-tags">
            <span className="api-tag">{t('api.brandTag')}</span>
            <span className={cx('api-tag', linked ? 'ok' : 'pending')}>{t(linked ? 'api.statusReady' : 'api.statusPending')}</span>
          </div>
        </div>
        <div className="api-hero-actions">
          <Button variant="ghost" disabled={busy} onClick={() => void load()}>
            <Icon name="refresh" size={14} />
            {t('api.refresh')}
          </Button>
          {linked && (
            <Button variant="success" className="api-topup" onClick={() => setTopupOpen(true)}>
              <Icon name="plus" size={14} />
              {t('api.topupApi')}
            </Button>
          )}
        </div>
      </div>

      {error != null && <ErrorState onRetry={() => void load()}>{errorText(error)}</ErrorState>}

      {view && !linked && <AccessRequestCard view={view} onSubmitted={() => void load()} />}

      {view && linked && (
        <>
          <div className="api-stats">
            <div className="api-stat balance">
              <div className="api-stat-label">{t('api.balance')}</div>
              <div className="api-stat-value vyai-accent">{formatYuan(view.balance?.available)}</div>
              <div className="api-stat-sub">{t('api.balanceAvailable')}</div>
              <div className="api-stat-sub">
                {t('api.reserved')} {formatYuan(view.balance?.reserved)} · {t('api.ledger')} {formatYuan(view.balance?.ledger_balance)}
              </div>
            </div>
            <UsageTile label={t('api.todaySpend')} totals={today} />
            <UsageTile label={t('api.monthSpend')} totals={month} />
            <div className="api-stat">
              <div className="api-stat-label">{t('api.seats')}</div>
              <div className="api-stat-value">
                {numberOf(view.nodes?.activeTotal)} / {numberOf(view.nodes?.total)}
              </div>
              <div className="api-stat-sub">{t('api.seatsHint')}</div>
            </div>
          </div>

          {view.provisionError ? <p className="notice notice-warn">{t('api.provisionFailed') + ': ' + view.provisionError}</p> : null}
          {view.gatewayConfigured === false && <p className="notice notice-warn">{t('api.gatewayMissing')}</p>}

          <Card
            title={t('api.usage')}
            icon="activity"
            tone="cyan"
            className="api-usage"
            extra={
              <div className="api-switch" role="group">
                {(['day', 'model'] as const).map((g) => (
                  <button key={g} type="button" className={cx(grouping === g && 'active')} disabled={busy} aria-pressed={grouping === g} onClick={() => setGrouping(g)}>
                    {t(g === 'day' ? 'api.byDay' : 'api.byModel')}
                  </button>
                ))}
              </div>
            }
          >
            <div className="api-summary">
              <span>
                {t('api.totalRequests')} <b>{month.requests}</b>
              </span>
              <span>
                {t('api.totalTokens')} <b>{formatTokensShort(month.tokens)}</b>
              </span>
              <span>
                {t('api.totalCharge')} <b>{formatYuan(month.charge)}</b>
              </span>
              <span className="grow" />
              <span className="muted">{t('api.usageRange')}</span>
            </div>
            {rows.length === 0 ? (
              <EmptyState>{t('api.noUsage')}</EmptyState>
            ) : (
              <div className="api-table-wrap">
                <table className="api-table api-usage-table">
                  <thead>
                    <tr>
                      <th>{t('api.colPeriod')}</th>
                      <th className="num">{t('api.colRequests')}</th>
                      <th className="num">{t('api.colTokens')}</th>
                      <th className="num">{t('api.colCharge')}</th>
                    </tr>
                  </thead>
                  <tbody>
                    {rows.map((r, i) => (
                      <tr key={i}>
                        <td>{(byModel ? r.model : r.day) || '—'}</td>
                        <td className="num">{r.requests ?? 0}</td>
                        <td className="num">
                          {formatTokensShort(r.prompt_tokens)} / {formatTokensShort(r.completion_tokens)}
                        </td>
                        <td className="num">{formatYuan(r.charge)}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            )}
          </Card>

          {wallet && <NodeBillingCard wallet={wallet} />}

          <Card
            title={t('api.rechargeHistory')}
            icon="clock"
            tone="amber"
            className="api-recharges"
            extra={
              <span>
                {t('api.totalTopup')} {formatYuan(view.recharges?.total)}
              </span>
            }
          >
            {recharges.length === 0 ? (
              <EmptyState>{t('api.noRecharge')}</EmptyState>
            ) : (
              <div className="api-table-wrap">
                <table className="api-table">
                  <thead>
                    <tr>
                      <th>{t('api.colTime')}</th>
                      <th className="num">{t('api.colAmount')}</th>
                      <th className="num">{t('api.colBalanceBefore')}</th>
                      <th className="num">{t('api.colBalanceAfter')}</th>
                      <th>{t('pay.method')}</th>
                      <th>{t('api.colNote')}</th>
                    </tr>
                  </thead>
                  <tbody>
                    {recharges.map((r, i) => (
                      <tr key={r.id ?? i} data-recharge={r.id}>
                        <td>
                          <TimeText value={r.created_at} />
                        </td>
                        <td className="num vyai-money">{formatYuan(r.amount)}</td>
                        <td className="num">{formatYuan(numberOf(r.balance_after) - numberOf(r.amount))}</td>
                        <td className="num">{formatYuan(r.balance_after)}</td>
                        <td>
                          <PayChannelLabel provider={r.provider} channel={r.channel} />
                        </td>
                        <td>{r.note || '—'}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            )}
          </Card>

          <p className="api-footer muted">{t('api.keyNotice')}</p>
        </>
      )}

      {topupOpen && (
        <TopupDialog
          initialAmount={topupAmount}
          onClose={() => setTopupOpen(false)}
          onDone={() => {
            setTopupOpen(false);
            void load();
          }}
        />
      )}
    </div>
  );
}

function UsageTile({ label, totals }: { label: string; totals: UsageTotals }) {
  const { t } = useI18n();
  return (
    <div className="api-stat">
      <div className="api-stat-label">{label}</div>
      <div className="api-stat-value">{formatYuan(totals.charge)}</div>
      <div className="api-stat-sub">
        {t('api.calls', { n: totals.requests })} · {t('api.tokensCount', { n: formatTokensShort(totals.tokens) })}
      </div>
    </div>
  );
}
