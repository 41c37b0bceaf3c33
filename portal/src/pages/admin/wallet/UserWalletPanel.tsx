// One account's wallet in the admin console: balance, spending and top-ups from the LLM API ledger, with the
// administrator's top-up.

import { useCallback, useEffect, useState } from 'react';
import { useErrorText, useI18n } from '../../../i18n';
import { adminGetUserWallet } from '../../../lib/hub/adminApi';
import { Button } from '../../../ui/widgets/Button';
import { Card } from '../../../ui/widgets/Card';
import { DataTable, type DataColumn } from '../../../ui/widgets/DataTable';
import { EmptyState } from '../../../ui/widgets/EmptyState';
import { ErrorText } from '../../../ui/widgets/ErrorState';
import { PayChannelLabel } from '../../../ui/widgets/PayChannelLabel';
import { Spinner } from '../../../ui/widgets/Spinner';
import { TimeText } from '../../../ui/widgets/TimeText';
import { useLatestGuard } from '../../common/latestRequest';
import { AdminKv } from '../AdminKv';
import { formatCompact } from '../adminFormat';
import { hubTarget } from '../adminSession';
import { AdminTopupDialog } from './AdminTopupDialog';
import { WalletSourceBadge } from './WalletSourceBadge';
import { byModel, centsOrDash, sortUsageItems, walletFromAnswer, type AdminUserWallet, type WalletEntry, type WalletUsageItem } from './walletModel';
import './money.css';

export interface UserWalletPanelProps {
  userId: string;
  /** A top-up succeeded: the account view loads again. */
  onChanged: () => void;
}

export function UserWalletPanel({ userId, onChanged }: UserWalletPanelProps) {
  const { t } = useI18n();
  const errorText = useErrorText();
  const guard = useLatestGuard();
  const [wallet, setWallet] = useState<AdminUserWallet | null>(null);
  const [error, setError] = useState('');
  const [topup, setTopup] = useState(false);

  const load = useCallback(async () => {
    const hub = hubTarget();
    if (!hub) return;
    // The view can switch accounts while a load runs: only the newest answer may show, never another account's money.
    const ticket = guard.next();
    try {
      const answer = await adminGetUserWallet<unknown>(hub.base, hub.token, userId);
      if (!guard.isLatest(ticket)) return;
      // An answer that cannot be read is an error like any other: what the panel showed stays.
      setWallet(walletFromAnswer(answer));
      setError('');
    } catch (e) {
      if (guard.isLatest(ticket)) setError(errorText(e));
    }
  }, [userId, errorText, guard]);

  useEffect(() => {
    setWallet(null);
    setError('');
  }, [userId]);

  useEffect(() => {
    void load();
  }, [load]);

  const usage = wallet?.usage ?? null;
  const tokens = (n: number | null) => (n == null ? '—' : formatCompact(n));
  const perModel = usage ? byModel(usage) : false;

  const usageColumns: DataColumn<WalletUsageItem>[] = [
    { key: 'what', title: perModel ? t('admin.thModel') : t('admin.thDay'), render: (r) => (perModel ? r.model : r.day) || '—' },
    { key: 'calls', title: t('admin.usageCalls'), align: 'right', render: (r) => r.requests ?? '—' },
    {
      key: 'tokens',
      title: t('admin.usageTokens'),
      align: 'right',
      render: (r) => tokens(r.promptTokens) + ' / ' + tokens(r.completionTokens),
    },
    { key: 'cost', title: t('admin.usageCost'), align: 'right', render: (r) => <span className="money">{centsOrDash(r.chargeCents)}</span> },
  ];

  const entryColumns: DataColumn<WalletEntry>[] = [
    { key: 'source', title: t('admin.thSource'), render: (e) => <WalletSourceBadge source={e.source} /> },
    { key: 'amount', title: t('admin.thAmount'), align: 'right', render: (e) => <span className="money">{centsOrDash(e.deltaCents)}</span> },
    { key: 'after', title: t('admin.balanceAfter'), align: 'right', render: (e) => centsOrDash(e.balanceAfterCents) },
    { key: 'operator', title: t('admin.thOperator'), render: (e) => (e.source === 'admin' && e.adminName) || '—' },
    { key: 'provider', title: t('admin.thProvider'), render: (e) => (e.provider ? <PayChannelLabel provider={e.provider} /> : '—') },
    { key: 'note', title: t('admin.thNote'), render: (e) => e.note || '—' },
    { key: 'created', title: t('admin.thCreated'), render: (e) => <TimeText value={e.createdAt} /> },
  ];

  return (
    <div className="adm-money admin-wallet">
      <Card
        title={t('admin.userAccount')}
        icon="storage"
        tone="green"
        extra={
          <Button size="small" variant="primary" onClick={() => setTopup(true)}>
            {t('admin.topupForUser')}
          </Button>
        }
      >
        {error && <ErrorText>{error}</ErrorText>}
        {!wallet ? (
          <Spinner />
        ) : !wallet.linked ? (
          <EmptyState>{t('admin.accountNotLinked')}</EmptyState>
        ) : (
          <>
            <AdminKv k={t('admin.accountBalance')} v={centsOrDash(wallet.balanceCents)} />
            {wallet.reservedCents ? <AdminKv k={t('admin.accountReserved')} v={centsOrDash(wallet.reservedCents)} /> : null}
            <AdminKv k={t('admin.accountSpent')} v={centsOrDash(usage?.summary.chargeCents)} />
            {usage && <AdminKv k={t('admin.usageRange')} v={<span className="mono">{(usage.from ?? '') + ' ~ ' + (usage.to ?? '')}</span>} />}
            <p className="muted admin-wallet-hint">{t('admin.accountHint')}</p>
          </>
        )}
      </Card>

      {wallet?.linked && (
        <>
          <Card title={t('admin.spendRecords')} icon="activity" tone="amber">
            <DataTable
              columns={usageColumns}
              rows={usage ? sortUsageItems(usage) : []}
              rowKey={(r) => (r.day ?? '') + '|' + (r.model ?? '')}
              empty={t('admin.noData')}
              size="sm"
            />
          </Card>
          <Card title={t('admin.topupRecords')} icon="tag" tone="violet">
            <DataTable columns={entryColumns} rows={wallet.entries} rowKey={(e) => e.id} empty={t('admin.noData')} size="sm" />
          </Card>
        </>
      )}

      {topup && (
        <AdminTopupDialog
          userId={userId}
          onClose={() => setTopup(false)}
          onDone={() => {
            setTopup(false);
            void load();
            onChanged();
          }}
        />
      )}
    </div>
  );
}
