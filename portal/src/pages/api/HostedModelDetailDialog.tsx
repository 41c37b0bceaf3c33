// The details behind one figure of the hosted-model card: the balance with its top-ups, or today's or the
// last 30 days' spend with its rows by model or by day.

import { useI18n } from '../../i18n';
import { Button } from '../../ui/widgets/Button';
import { EmptyState } from '../../ui/widgets/EmptyState';
import { Modal } from '../../ui/widgets/Modal';
import { PayChannelLabel } from '../../ui/widgets/PayChannelLabel';
import { TimeText } from '../../ui/widgets/TimeText';
import { formatYuan } from '../topup/formatYuan';
import { formatTokensShort, numberOf, readUsageTotals, sortUsageRows, ZERO_TOTALS, type ApiServiceView, type UsageTotals } from './apiService';
import './api.css';

export type HostedModelDetailKind = 'balance' | 'today' | 'month';

export interface HostedModelDetailDialogProps {
  kind: HostedModelDetailKind;
  view: ApiServiceView | null;
  /** Totals to show until the view brings its own summary. */
  fallback: UsageTotals | null;
  loading: boolean;
  err: string;
  onClose: () => void;
}

const TITLE_KEYS: Readonly<Record<HostedModelDetailKind, string>> = {
  balance: 'ws.vyaiBalance',
  today: 'ws.vyaiToday',
  month: 'ws.vyai30d',
};

export function HostedModelDetailDialog({ kind, view, fallback, loading, err, onClose }: HostedModelDetailDialogProps) {
  const { t } = useI18n();
  const title = t(TITLE_KEYS[kind]);
  return (
    <Modal title={title} icon={kind === 'balance' ? 'tag' : 'activity'} className="modal-vyai-detail" onClose={onClose}>
      {err && <p className="notice notice-err vyai-detail-err">{err}</p>}
      {kind === 'balance' ? <BalanceDetail view={view} /> : <UsageDetail kind={kind} title={title} view={view} fallback={fallback} loading={loading} />}
      <div className="modal-actions">
        <Button size="small" onClick={onClose}>
          {t('common.close')}
        </Button>
      </div>
    </Modal>
  );
}

function BalanceDetail({ view }: { view: ApiServiceView | null }) {
  const { t } = useI18n();
  const items = view?.recharges?.items ?? [];
  return (
    <>
      <div className="vyai-figure">
        <div className="vyai-figure-label muted">{t('ws.vyaiBalance')}</div>
        <div className="vyai-figure-value vyai-accent">{formatYuan(view?.balance?.available)}</div>
      </div>
      <dl className="vyai-facts">
        <div>
          <dt>{t('api.reserved')}</dt>
          <dd>{formatYuan(view?.balance?.reserved)}</dd>
        </div>
        <div>
          <dt>{t('api.ledger')}</dt>
          <dd>{formatYuan(view?.balance?.ledger_balance)}</dd>
        </div>
        <div>
          <dt>{t('ws.vyaiBonus')}</dt>
          <dd>{formatYuan(view?.bonusYuan)}</dd>
        </div>
      </dl>
      <div className="vyai-section-head">
        <span className="vyai-section-title">{t('api.rechargeHistory')}</span>
        <span className="muted">
          {t('api.totalTopup')} {formatYuan(view?.recharges?.total)}
        </span>
      </div>
      {items.length === 0 ? (
        <EmptyState>{t('ws.vyaiNoRecharge')}</EmptyState>
      ) : (
        <ul className="vyai-recharges">
          {items.map((r, i) => (
            <li key={r.id ?? i} className="vyai-recharge">
              <div className="vyai-recharge-main">
                <div className="vyai-money">{formatYuan(r.amount)}</div>
                <div className="muted vyai-recharge-meta">
                  <TimeText value={r.created_at} /> · <PayChannelLabel provider={r.provider} />
                  {r.note ? ' · ' + r.note : ''}
                </div>
              </div>
              <div className="vyai-recharge-after muted">
                {t('ws.vyaiBalanceAfter')} {formatYuan(r.balance_after)}
              </div>
            </li>
          ))}
        </ul>
      )}
    </>
  );
}

function UsageDetail(props: { kind: 'today' | 'month'; title: string; view: ApiServiceView | null; fallback: UsageTotals | null; loading: boolean }) {
  const { t } = useI18n();
  const { kind, title, view, fallback, loading } = props;
  const totals = view?.usage?.summary ? readUsageTotals(view) : fallback ?? ZERO_TOTALS;
  const rows = sortUsageRows(view?.usage?.items, kind === 'today' ? 'model' : 'day');
  return (
    <>
      <div className="vyai-figure">
        <div className="vyai-figure-label muted">{title}</div>
        <div className="vyai-figure-value">{formatYuan(totals.charge)}</div>
        <div className="muted">
          {t('api.calls', { n: totals.requests })} · {t('api.tokensCount', { n: formatTokensShort(totals.tokens) })}
        </div>
      </div>
      {rows.length === 0 ? (
        <EmptyState>{t(loading ? 'common.loading' : 'api.noUsage')}</EmptyState>
      ) : (
        <div className="vyai-table" role="table">
          <div className="vyai-tr vyai-th" role="row" aria-hidden="true">
            <span>{t(kind === 'today' ? 'ws.vyaiColModel' : 'ws.vyaiColDay')}</span>
            <span>{t('api.colRequests')}</span>
            <span>{t('ws.vyaiColTokens')}</span>
            <span>{t('api.colCharge')}</span>
          </div>
          {rows.map((r, i) => (
            <div key={i} className="vyai-tr" role="row">
              <span role="cell" className="vyai-name">
                {(kind === 'today' ? r.model : r.day) || '—'}
              </span>
              <span role="cell">{numberOf(r.requests)}</span>
              <span role="cell">{formatTokensShort(numberOf(r.prompt_tokens) + numberOf(r.completion_tokens))}</span>
              <span role="cell">{formatYuan(r.charge)}</span>
            </div>
          ))}
        </div>
      )}
    </>
  );
}
