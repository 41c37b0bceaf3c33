// The subscription and usage tabs: the plan's quotas, or the account's single balance with its top-ups,
// per-day node charges, model charges, payment orders and the devices' token usage. Read-only: paying
// happens on the hosted-model API page. The three records are loaded together and taken all or nothing,
// so the tab never shows a balance from one moment next to orders from another.

import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useErrorText, useI18n } from '../../../i18n';
import { getStatement, getSubscription, listOrders } from '../../../lib/hub/billingApi';
import { getHubBaseUrl, getHubToken } from '../../../lib/hub/session';
import type { Order, Subscription } from '../../../lib/hub/types';
import { Button } from '../../../ui/widgets/Button';
import { Card } from '../../../ui/widgets/Card';
import { DataTable, type DataColumn } from '../../../ui/widgets/DataTable';
import { EmptyState } from '../../../ui/widgets/EmptyState';
import { ErrorState } from '../../../ui/widgets/ErrorState';
import { Icon } from '../../../ui/widgets/Icon';
import { PageSkeleton } from '../../../ui/widgets/PageSkeleton';
import { PayChannelLabel } from '../../../ui/widgets/PayChannelLabel';
import { TimeText } from '../../../ui/widgets/TimeText';
import { useLatestGuard } from '../../common';
import { activeNodesText, chargeToCents, formatYuanCents, quotaPercent } from './billingFormat';
import { HubUsageView } from './HubUsageView';
import type { ModelUsageDay, NodeChargeRow, Statement, StatementEntry } from './statement';
import { orderStatusText, planName, wordFor } from '../../../ui/common/valueWords';

export type AccountBillingTab = 'subscription' | 'usage';

interface Loaded {
  subscription: Subscription | null;
  orders: Order[];
  statement: Statement | null;
}

const NOTHING: Loaded = { subscription: null, orders: [], statement: null };

export function AccountBillingView({ view }: { view: AccountBillingTab }) {
  const errorText = useErrorText();
  const guard = useLatestGuard();
  const [data, setData] = useState<Loaded>(NOTHING);
  const [error, setError] = useState<unknown>(null);
  const [firstLoad, setFirstLoad] = useState(true);

  const load = useCallback(async () => {
    const token = getHubToken();
    if (!token) return;
    const ticket = guard.next();
    setError(null);
    const base = getHubBaseUrl();
    try {
      const [subscription, orders, statement] = await Promise.all([
        getSubscription(base, token),
        listOrders(base, token),
        getStatement<Statement>(base, token),
      ]);
      if (guard.isLatest(ticket)) setData({ subscription: subscription ?? null, orders: Array.isArray(orders) ? orders : [], statement: statement ?? null });
    } catch (e) {
      if (guard.isLatest(ticket)) setError(e ?? new Error(String(e)));
    } finally {
      if (guard.isLatest(ticket)) setFirstLoad(false);
    }
  }, [guard]);

  useEffect(() => {
    void load();
  }, [load]);

  if (firstLoad && getHubToken()) return <PageSkeleton />;
  return (
    <div className="account-billing" data-view={view}>
      {error != null && <ErrorState onRetry={() => void load()}>{errorText(error)}</ErrorState>}
      {view === 'subscription' ? (
        <SubscriptionCard subscription={data.subscription} onRefresh={() => void load()} />
      ) : (
        <UsageCards orders={data.orders} statement={data.statement} />
      )}
    </div>
  );
}

function QuotaRow({ label, used, limit }: { label: ReactNode; used: number; limit: number }) {
  return (
    <div className="account-quota">
      <div className="account-quota-label">{label}</div>
      <div className="progress" role="presentation">
        <div className="progress-bar" style={{ width: `${quotaPercent(used, limit)}%` }} />
      </div>
    </div>
  );
}

function SubscriptionCard({ subscription, onRefresh }: { subscription: Subscription | null; onRefresh: () => void }) {
  const { t, locale } = useI18n();
  const s = subscription;
  const expiry = s?.planExpiresAt ? new Date(s.planExpiresAt) : null;
  const expiryText = s?.planExpiresAt
    ? t('account.expiresAt', { time: expiry && !Number.isNaN(expiry.getTime()) ? expiry.toLocaleString(locale) : s.planExpiresAt })
    : t('account.neverExpires');
  return (
    <Card title={t('account.benefits')} icon="layers">
      {s ? (
        <>
          <div className="account-plan">
            <span className="account-plan-name">{planName(t, s.plan)}</span>
            <span className="account-plan-expiry muted">{expiryText}</span>
            <Button size="small" className="account-plan-refresh" onClick={onRefresh}>
              <Icon name="refresh" size={14} />
              {t('common.refresh')}
            </Button>
          </div>
          <div className="account-quotas">
            <QuotaRow label={t('account.nodesUsage', { used: s.usage?.nodes ?? 0, total: s.limits?.maxNodes ?? 0 })} used={s.usage?.nodes ?? 0} limit={s.limits?.maxNodes ?? 0} />
            <QuotaRow
              label={t('account.deviceGroupsUsage', { used: s.usage?.fleets ?? 0, total: s.limits?.maxFleets ?? 0 })}
              used={s.usage?.fleets ?? 0}
              limit={s.limits?.maxFleets ?? 0}
            />
          </div>
          <p className="account-note muted">{t('account.planRetired')}</p>
        </>
      ) : (
        <EmptyState>{t('account.noSubscription')}</EmptyState>
      )}
    </Card>
  );
}

function Stat({ label, value, className }: { label: string; value: number | undefined; className: string }) {
  return (
    <div className={'account-stat ' + className}>
      <div className="account-stat-label">{label}</div>
      <div className="account-stat-value">{formatYuanCents(value)}</div>
    </div>
  );
}

function UsageCards({ orders, statement }: { orders: Order[]; statement: Statement | null }) {
  const { t } = useI18n();
  const totals = statement?.totals;
  const modelItems = statement?.modelUsage?.items ?? [];

  const nodeChargeColumns: DataColumn<NodeChargeRow>[] = [
    { key: 'day', title: t('account.thBillingDay'), render: (r) => r.day },
    { key: 'active', title: t('account.thActiveNodes'), render: (r) => activeNodesText(r.activeNodes, r.billableNodes) },
    { key: 'amount', title: t('account.thAmount'), align: 'right', className: 'money', render: (r) => formatYuanCents(r.amountCents) },
  ];
  const modelColumns: DataColumn<ModelUsageDay>[] = [
    { key: 'day', title: t('account.thDay'), render: (r) => r.day ?? '—' },
    { key: 'requests', title: t('account.thRequests'), align: 'right', render: (r) => r.requests ?? 0 },
    { key: 'amount', title: t('account.thAmount'), align: 'right', className: 'money', render: (r) => formatYuanCents(chargeToCents(r.charge)) },
  ];
  const entryColumns: DataColumn<StatementEntry>[] = [
    { key: 'at', title: t('account.thCreated'), render: (r) => <TimeText value={r.at} /> },
    { key: 'amount', title: t('account.thAmount'), align: 'right', className: 'money', render: (r) => formatYuanCents(r.amountCents) },
    { key: 'after', title: t('account.thBalanceAfter'), align: 'right', render: (r) => formatYuanCents(r.balanceAfterCents) },
    { key: 'provider', title: t('pay.method'), render: (r) => <PayChannelLabel provider={r.provider} /> },
    { key: 'note', title: t('account.thNote'), render: (r) => r.note || '—' },
  ];
  const orderColumns: DataColumn<Order>[] = [
    { key: 'id', title: t('account.thOrder'), render: (r) => <span className="mono">{r.id}</span> },
    { key: 'type', title: t('account.thType'), render: (r) => wordFor(t, 'account.purpose.', r.purpose || 'plan') },
    { key: 'amount', title: t('account.thAmount'), align: 'right', className: 'money', render: (r) => formatYuanCents(r.amount) },
    { key: 'channel', title: t('account.thChannel'), render: (r) => <PayChannelLabel provider={r.provider} /> },
    { key: 'status', title: t('account.thStatus'), render: (r) => orderStatusText(t, r.status) },
    { key: 'created', title: t('account.thCreated'), render: (r) => <TimeText value={r.createdAt} /> },
    { key: 'paid', title: t('account.thPaid'), render: (r) => <TimeText value={r.paidAt} fallback="—" /> },
  ];

  return (
    <>
      <Card title={t('account.summary')} icon="tag">
        <div className="account-stats">
          <Stat label={t('account.balance')} value={totals?.closingBalanceCents} className="account-stat-primary" />
          <Stat label={t('account.topupTotal')} value={totals?.walletTopupCents} className="account-stat-in" />
          <Stat label={t('account.nodeCharge')} value={totals?.nodeChargeCents} className="account-stat-out" />
          <Stat label={t('account.modelCharge')} value={totals?.modelChargeCents} className="account-stat-out" />
        </div>
        <p className="account-note muted">{t('account.statementIntro')}</p>
      </Card>
      <Card title={t('account.nodeCharges')} icon="layers" className="account-node-charges">
        <DataTable columns={nodeChargeColumns} rows={statement?.nodeCharges ?? []} rowKey={(r) => `${r.at}-${r.day}`} empty={t('account.noNodeCharges')} size="sm" />
      </Card>
      <Card title={t('account.modelUsage')} icon="activity" className="account-model-usage">
        {modelItems.length > 0 ? (
          <DataTable columns={modelColumns} rows={modelItems} rowKey={(r, i) => r.day ?? i} size="sm" />
        ) : (
          <EmptyState>{t('api.noUsage')}</EmptyState>
        )}
      </Card>
      <Card title={t('account.topupRecords')} icon="clock" className="account-topups">
        <DataTable columns={entryColumns} rows={statement?.entries ?? []} rowKey={(r) => r.ref} empty={t('account.noOrders')} size="sm" />
      </Card>
      <Card title={t('account.orders')} icon="clock" className="account-orders">
        <DataTable columns={orderColumns} rows={orders} rowKey={(r) => r.id} empty={t('account.noOrders')} size="sm" />
      </Card>
      <Card title={t('cw.usage')} icon="activity" className="account-usage">
        <HubUsageView />
      </Card>
    </>
  );
}
