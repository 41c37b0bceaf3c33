// The hosted-model card of the workspace summary: the wallet balance, today's and the last 30 days' model
// spend (each opening its details), a notice when nodes are paused or the balance runs low, a top-up and a
// way to the full API page. Hidden until the Hub answers, and when it has no model gateway.

import { memo, useCallback, useEffect, useRef, useState } from 'react';
import { useErrorText, useI18n, type Translate } from '../../i18n';
import { getApiService, getWallet } from '../../lib/hub/billingApi';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import { nodeBillingOf, type Wallet } from '../../lib/hub/wallet';
import { navigate } from '../../context/router';
import { Button } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { formatTokensShort, readUsageTotals, startOfDaysAgoIso, startOfTodayIso, ZERO_TOTALS, type ApiServiceView, type UsageTotals } from '../api/apiService';
import { HostedModelDetailDialog, type HostedModelDetailKind } from '../api/HostedModelDetailDialog';
import { useLatestGuard } from '../common';
import { formatYuan } from '../topup/formatYuan';
import { TopupDialog } from '../topup/TopupDialog';
import '../api/api.css';

interface Detail {
  kind: HostedModelDetailKind;
  view: ApiServiceView | null;
  loading: boolean;
  err: string;
}

/** The notice a wallet calls for: paused nodes first, else a low balance; none for an exempt account. */
export function walletNotice(wallet: Wallet | null): { kind: 'suspended'; n: number } | { kind: 'warn'; n: number; tier: number } | null {
  const billing = nodeBillingOf(wallet);
  if (!billing || billing.exempt) return null;
  if (billing.suspendedNodes > 0) return { kind: 'suspended', n: billing.suspendedNodes };
  if (billing.warningTier !== null && billing.warningTier !== undefined) return { kind: 'warn', n: billing.daysRemaining ?? 0, tier: billing.warningTier };
  return null;
}

export const HostedModelCard = memo(function HostedModelCard() {
  const { t } = useI18n();
  const errorText = useErrorText();
  const guard = useLatestGuard();
  const [view, setView] = useState<ApiServiceView | null>(null);
  const [wallet, setWallet] = useState<Wallet | null>(null);
  const [today, setToday] = useState<UsageTotals>(ZERO_TOTALS);
  const [month, setMonth] = useState<UsageTotals>(ZERO_TOTALS);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [topupOpen, setTopupOpen] = useState(false);
  const [detail, setDetail] = useState<Detail | null>(null);
  const openKind = useRef<HostedModelDetailKind | null>(null);

  const load = useCallback(async () => {
    const token = getHubToken();
    if (!token) return;
    const ticket = guard.next();
    const base = getHubBaseUrl();
    const to = new Date().toISOString();
    try {
      const [todayView, monthView, walletAnswer] = await Promise.all([
        getApiService<ApiServiceView>(base, token, { from: startOfTodayIso(), to }),
        getApiService<ApiServiceView>(base, token, { from: startOfDaysAgoIso(30), to }),
        getWallet<Wallet>(base, token).catch(() => null),
      ]);
      if (!guard.isLatest(ticket)) return;
      setView(monthView ?? null);
      setToday(readUsageTotals(todayView));
      setMonth(readUsageTotals(monthView));
      setWallet(walletAnswer ?? null);
      setError('');
    } catch (e) {
      if (guard.isLatest(ticket)) setError(errorText(e));
    } finally {
      if (guard.isLatest(ticket)) setLoading(false);
    }
  }, [guard, errorText]);

  // The listeners stay for the card's life and always run the current load.
  const loadRef = useRef(load);
  loadRef.current = load;
  useEffect(() => {
    void loadRef.current();
    const onVisible = () => {
      if (!document.hidden) void loadRef.current();
    };
    const onOnline = () => void loadRef.current();
    document.addEventListener('visibilitychange', onVisible);
    window.addEventListener('online', onOnline);
    return () => {
      document.removeEventListener('visibilitychange', onVisible);
      window.removeEventListener('online', onOnline);
    };
  }, []);

  const openDetail = (kind: HostedModelDetailKind) => {
    openKind.current = kind;
    setDetail({ kind, view: kind === 'balance' ? view : null, loading: false, err: '' });
    if (kind === 'balance') return;
    const token = getHubToken();
    if (!token) return;
    setDetail((d) => (d ? { ...d, loading: true } : d));
    const from = kind === 'today' ? startOfTodayIso() : startOfDaysAgoIso(30);
    const groupBy = kind === 'today' ? 'model' : 'day';
    getApiService<ApiServiceView>(getHubBaseUrl(), token, { from, to: new Date().toISOString(), groupBy }).then(
      (answer) => {
        if (openKind.current === kind) setDetail((d) => (d ? { ...d, view: answer ?? null, loading: false } : d));
      },
      (e: unknown) => {
        if (openKind.current === kind) setDetail((d) => (d ? { ...d, err: errorText(e), loading: false } : d));
      },
    );
  };

  const closeDetail = () => {
    openKind.current = null;
    setDetail(null);
  };

  if (loading || !view || view.gatewayConfigured === false) return null;

  const notice = view.linked ? walletNotice(wallet) : null;
  const cells: Array<{ kind: HostedModelDetailKind; label: string; value: string; sub: string | null; tip: string; accent?: boolean }> = [
    {
      kind: 'balance',
      label: t('ws.vyaiBalance'),
      value: formatYuan(view.balance?.available),
      sub: view.bonusYuan ? t('ws.vyaiBonus') + ' ' + formatYuan(view.bonusYuan) : null,
      tip: t('ws.vyaiBalanceTip'),
      accent: true,
    },
    { kind: 'today', label: t('ws.vyaiToday'), value: formatYuan(today.charge), sub: usageLine(today, t), tip: t('ws.vyaiTodayTip') },
    { kind: 'month', label: t('ws.vyai30d'), value: formatYuan(month.charge), sub: usageLine(month, t), tip: t('ws.vyai30dTip') },
  ];

  return (
    <section className="ws-vyai" aria-label={t('ws.vyaiTitle')}>
      <div className="ws-vyai-head">
        <Icon name="globe" size={16} />
        <span className="ws-vyai-title">{t('ws.vyaiTitle')}</span>
        <span className="grow" />
        {view.linked && (
          <Button variant="success" size="small" onClick={() => setTopupOpen(true)}>
            <Icon name="plus" size={13} />
            {t('ws.vyaiTopup')}
          </Button>
        )}
        <Button variant="ghost" size="small" onClick={() => navigate('/settings/api')}>
          {t('ws.vyaiOpen')}
        </Button>
      </div>
      {!view.linked ? (
        <p className="muted ws-vyai-note">{t('ws.vyaiNotLinked')}</p>
      ) : (
        <>
          {error && <p className="ws-vyai-err">{error}</p>}
          {notice?.kind === 'suspended' && (
            <p className="notice notice-err" role="status">
              {t('wallet.suspendedBanner', { n: notice.n })}
            </p>
          )}
          {notice?.kind === 'warn' && (
            <p className="notice notice-warn" role="status">
              {t('wallet.warnDays', { n: notice.n, tier: notice.tier })}
            </p>
          )}
          <div className="ws-vyai-grid">
            {cells.map((c) => (
              <button
                key={c.kind}
                type="button"
                className="ws-vyai-cell"
                data-kind={c.kind}
                title={c.tip}
                onClick={() => openDetail(c.kind)}
              >
                <span className="ws-vyai-cell-text">
                  <span className="ws-vyai-label muted">{c.label}</span>
                  <span className={c.accent ? 'ws-vyai-value vyai-accent' : 'ws-vyai-value'}>{c.value}</span>
                  {c.sub && <span className="ws-vyai-sub muted">{c.sub}</span>}
                  <span className="vy-sr-only"> · {t('ws.vyaiViewDetail')}</span>
                </span>
                <Icon name="chevronRight" size={14} className="ws-vyai-go" />
              </button>
            ))}
          </div>
        </>
      )}
      {detail && (
        <HostedModelDetailDialog
          kind={detail.kind}
          view={detail.view}
          fallback={detail.kind === 'today' ? today : detail.kind === 'month' ? month : null}
          loading={detail.loading}
          err={detail.err}
          onClose={closeDetail}
        />
      )}
      {topupOpen && (
        <TopupDialog
          onClose={() => setTopupOpen(false)}
          onDone={() => {
            setTopupOpen(false);
            void load();
          }}
        />
      )}
    </section>
  );
});

/** "1.5k tokens · 12 calls": the word "tokens" is the same in every language. */
/** "1.5k tokens · 12 calls", counted as the language counts. */
function usageLine(totals: UsageTotals, t: Translate): string {
  return t('api.tokensCount', { n: formatTokensShort(totals.tokens) }) + ' · ' + t('api.calls', { n: totals.requests });
}
