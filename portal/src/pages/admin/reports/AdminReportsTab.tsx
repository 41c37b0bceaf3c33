// The admin console's finance tab: the Hub's billing report for a date range, its CSV export, and the
// refund form under it.

import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { navigate } from '../../../context/router';
import { useErrorText, useI18n } from '../../../i18n';
import { adminGetBillingReport } from '../../../lib/hub/adminApi';
import { Button } from '../../../ui/widgets/Button';
import { Card } from '../../../ui/widgets/Card';
import { DataTable, type DataColumn } from '../../../ui/widgets/DataTable';
import { EmptyState } from '../../../ui/widgets/EmptyState';
import { PageSkeleton } from '../../../ui/widgets/PageSkeleton';
import { PayChannelLabel } from '../../../ui/widgets/PayChannelLabel';
import { TimeText } from '../../../ui/widgets/TimeText';
import { useLatestGuard } from '../../common/latestRequest';
import { hubTarget } from '../adminSession';
import { adminUserPath } from '../adminTabs';
import { AdminRefundForm } from '../wallet/AdminRefundForm';
import { DailyNetBars } from './DailyNetBars';
import { exportBillingCsv } from './exportBillingCsv';
import { ReportMetric } from './ReportMetric';
import { lastDays, purposeKey, reportMoney, type AdminTopupItem, type BillingReport, type ReportDay, type ReportOrderItem } from './reportModel';
import '../wallet/money.css';
import './reports.css';
import { orderStatusText } from '../../../ui/common/valueWords';

const Money = ({ cents, neg }: { cents: number | null | undefined; neg?: boolean }) => (
  <span className={'money' + (neg ? ' num-neg' : '')}>{reportMoney(cents)}</span>
);
const Dash = () => <span className="muted">—</span>;
/** Above 0 in money, else a muted dash. */
const MoneyIfAny = ({ cents, neg }: { cents: number; neg?: boolean }) => (cents > 0 ? <Money cents={cents} neg={neg} /> : <Dash />);

function KvTable({ rows }: { rows: ReadonlyArray<[string, ReactNode]> }) {
  return (
    <div className="adm-table-wrap">
      <table className="adm-table admin-report-kv">
        <tbody>
          {rows.map(([label, value]) => (
            <tr key={label}>
              <th scope="row">{label}</th>
              <td className="num">{value}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function UserLink({ id, name }: { id: string; name?: string | null }) {
  return (
    <button type="button" className="linklike" onClick={() => navigate(adminUserPath(id))}>
      {name || id}
    </button>
  );
}

export function AdminReportsTab() {
  const { t } = useI18n();
  const errorText = useErrorText();
  const guard = useLatestGuard();
  const [range, setRange] = useState(() => lastDays(30));
  const [report, setReport] = useState<BillingReport | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const { from, to } = range;

  const load = useCallback(async () => {
    const hub = hubTarget();
    if (!hub) return;
    // Quick date changes overlap: only the answer for the range now shown may fill the report.
    const ticket = guard.next();
    setLoading(true);
    try {
      const data = await adminGetBillingReport<BillingReport>(hub.base, hub.token, { from, to });
      if (!guard.isLatest(ticket)) return;
      setReport(data);
      setError('');
    } catch (e) {
      if (guard.isLatest(ticket)) setError(errorText(e));
    } finally {
      if (guard.isLatest(ticket)) setLoading(false);
    }
  }, [from, to, errorText, guard]);

  useEffect(() => {
    void load();
  }, [load]);

  // One export at a time: a double click would otherwise fetch and save the file twice. The ref answers
  // the second click of a pair before React has drawn the button disabled.
  const [exporting, setExporting] = useState(false);
  const exportRunning = useRef(false);
  const exportCsv = async () => {
    const hub = hubTarget();
    if (!hub || exportRunning.current) return;
    exportRunning.current = true;
    setExporting(true);
    try {
      await exportBillingCsv(hub.base, hub.token, { from, to });
    } catch (e) {
      setError(errorText(e));
    } finally {
      exportRunning.current = false;
      setExporting(false);
    }
  };

  const count = (n: number) => n + ' ' + t('admin.rCount');

  const seriesColumns: DataColumn<ReportDay>[] = [
    { key: 'day', title: t('admin.thDay'), render: (r) => <span className="num">{r.day}</span> },
    { key: 'topup', title: t('admin.mTopup'), align: 'right', render: (r) => <Money cents={r.topupCents} /> },
    { key: 'admin', title: t('admin.mAdminTopup'), align: 'right', render: (r) => <MoneyIfAny cents={r.adminTopupCents} /> },
    { key: 'seat', title: t('admin.mSeat'), align: 'right', render: (r) => <MoneyIfAny cents={r.seatCents} /> },
    { key: 'refund', title: t('admin.mRefund'), align: 'right', render: (r) => <MoneyIfAny cents={r.refundCents} neg /> },
    { key: 'count', title: t('admin.rCount'), align: 'right', render: (r) => <span className="num">{r.orderCount}</span> },
    { key: 'net', title: t('admin.mNet'), align: 'right', render: (r) => <Money cents={r.netCents} neg={r.netCents < 0} /> },
  ];

  const topupColumns: DataColumn<AdminTopupItem>[] = [
    { key: 'ts', title: t('admin.thCreated'), render: (r) => <TimeText value={r.ts} /> },
    { key: 'operator', title: t('admin.thOperator'), render: (r) => r.adminName || r.adminId || '—' },
    { key: 'target', title: t('admin.thTargetUser'), render: (r) => <UserLink id={r.targetUserId} name={r.targetName} /> },
    { key: 'amount', title: t('admin.rAmount'), align: 'right', render: (r) => <Money cents={r.deltaCents} /> },
    { key: 'note', title: t('admin.thNote'), render: (r) => r.reason || '—' },
    { key: 'ref', title: t('admin.thRef'), render: (r) => <span className="mono">{r.ref || '—'}</span> },
  ];

  const orderColumns: DataColumn<ReportOrderItem>[] = [
    { key: 'id', title: t('admin.thOrder'), render: (o) => <span className="mono">{o.id}</span> },
    { key: 'created', title: t('admin.thCreated'), render: (o) => <TimeText value={o.createdAt} /> },
    { key: 'user', title: t('admin.thUser'), render: (o) => <UserLink id={o.userId} name={o.userName} /> },
    { key: 'purpose', title: t('admin.rPurpose'), render: (o) => t(purposeKey(o.purpose)) },
    { key: 'amount', title: t('admin.rAmount'), align: 'right', render: (o) => <Money cents={o.amountCents} /> },
    { key: 'provider', title: t('admin.thProvider'), render: (o) => <PayChannelLabel provider={o.provider} /> },
    { key: 'status', title: t('admin.thStatus'), render: (o) => orderStatusText(t, o.status) },
  ];

  const header = (
    <div className="admin-report-range admin-filters">
      <input type="date" data-range="from" aria-label={t('admin.usageRange')} value={from} onChange={(e) => setRange((r) => ({ ...r, from: e.target.value }))} />
      <span className="muted">→</span>
      <input type="date" data-range="to" aria-label={t('admin.usageRange')} value={to} onChange={(e) => setRange((r) => ({ ...r, to: e.target.value }))} />
      <Button size="small" variant="ghost" onClick={() => setRange(lastDays(7))}>
        {t('admin.range7')}
      </Button>
      <Button size="small" variant="ghost" onClick={() => setRange(lastDays(30))}>
        {t('admin.range30')}
      </Button>
      <Button size="small" variant="ghost" onClick={() => void load()}>
        {t('common.refresh')}
      </Button>
      <Button size="small" disabled={exporting} onClick={() => void exportCsv()}>
        {t('admin.exportCsv')}
      </Button>
    </div>
  );

  return (
    <div className="adm-money admin-reports">
      <Card title={t('admin.reports')} icon="activity" tone="violet" extra={header}>
        {error && <div className="banner error" role="alert">{error}</div>}
        {!report ? (
          loading && <PageSkeleton />
        ) : (
          <ReportBody report={report} count={count} seriesColumns={seriesColumns} topupColumns={topupColumns} orderColumns={orderColumns} />
        )}
      </Card>
      <AdminRefundForm />
    </div>
  );
}

interface ReportBodyProps {
  report: BillingReport;
  count: (n: number) => string;
  seriesColumns: DataColumn<ReportDay>[];
  topupColumns: DataColumn<AdminTopupItem>[];
  orderColumns: DataColumn<ReportOrderItem>[];
}

function ReportBody({ report, count, seriesColumns, topupColumns, orderColumns }: ReportBodyProps) {
  const { t } = useI18n();
  const { wallet, orders, adminTopups, nodeBilling, users, series, orderItems } = report;
  const billable = nodeBilling.activeBillableNodes;
  return (
    <div className="admin-report">
      <div className="admin-metrics">
        <ReportMetric label={t('admin.mTopup')} value={reportMoney(wallet.topupCents)} sub={count(orders.apiTopup.count + orders.walletTopup.count)} />
        <ReportMetric label={t('admin.mAdminTopup')} value={reportMoney(wallet.adminTopupCents)} sub={count(adminTopups.count)} />
        <ReportMetric label={t('admin.mRefund')} value={reportMoney(wallet.refundCents)} sub={count(orders.refundedCount)} negative={wallet.refundCents > 0} />
        <ReportMetric label={t('admin.mSeat')} value={reportMoney(wallet.seatCents)} sub={t('admin.mSeatSub', { n: billable })} />
        <ReportMetric label={t('admin.mPlan')} value={reportMoney(orders.plan.cents)} sub={count(orders.plan.count)} />
        <ReportMetric label={t('admin.mNet')} value={reportMoney(wallet.netCents)} />
        <ReportMetric label={t('admin.mMrr')} value={reportMoney(nodeBilling.mrrCents)} sub={t('admin.mMrrSub', { n: billable })} />
        <ReportMetric label={t('admin.mUsers')} value={users.total} sub={t('admin.mUsersSub', { n: users.paidInRange })} />
      </div>

      <h2 className="admin-report-h">{t('admin.reportDaily')}</h2>
      {series.length ? <DailyNetBars rows={series} /> : <EmptyState>{t('admin.noData')}</EmptyState>}
      <DataTable columns={seriesColumns} rows={series} rowKey={(r) => r.day} empty={t('admin.noData')} size="sm" />

      <h2 className="admin-report-h">{t('admin.reportWallet')}</h2>
      <KvTable
        rows={[
          [t('admin.rTopup'), <Money cents={wallet.topupCents} />],
          [t('admin.rAdminTopup'), <Money cents={wallet.adminTopupCents} />],
          [t('admin.rSeat'), <Money cents={wallet.seatCents} />],
          [t('admin.rRefund'), <Money cents={wallet.refundCents} neg />],
          [t('admin.rAdjust'), <Money cents={wallet.adjustCents} />],
          [t('admin.rNet'), <Money cents={wallet.netCents} neg={wallet.netCents < 0} />],
          [t('admin.rClosing'), reportMoney(wallet.closingBalanceCents)],
        ]}
      />

      <h2 className="admin-report-h">{t('admin.reportOrders')}</h2>
      <div className="adm-table-wrap">
        <table className="adm-table">
          <thead>
            <tr>
              <th>{t('admin.rPurpose')}</th>
              <th className="num">{t('admin.rCount')}</th>
              <th className="num">{t('admin.rAmount')}</th>
            </tr>
          </thead>
          <tbody>
            {(
              [
                ['admin.rWalletTopup', orders.walletTopup.count, orders.walletTopup.cents, false],
                ['admin.rApiTopup', orders.apiTopup.count, orders.apiTopup.cents, false],
                ['admin.rPlan', orders.plan.count, orders.plan.cents, false],
                ['admin.rRefunded', orders.refundedCount, orders.refundedCents, true],
              ] as const
            ).map(([key, n, cents, neg]) => (
              <tr key={key}>
                <td>{t(key)}</td>
                <td className="num">{n}</td>
                <td className="num">
                  <Money cents={cents} neg={neg} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>

      <h2 className="admin-report-h">{t('admin.reportSeats')}</h2>
      <KvTable
        rows={[
          [t('admin.rSubscribed'), nodeBilling.billedUsers],
          [t('admin.rActive'), nodeBilling.suspendedUsers],
          [t('admin.rTotalSeats'), billable],
          [t('admin.rMrr'), <Money cents={nodeBilling.mrrCents} />],
        ]}
      />

      <h2 className="admin-report-h">
        {t('admin.reportAdminTopups')}{' '}
        <span className="muted admin-report-h-sub">
          ({count(adminTopups.count)} · {reportMoney(adminTopups.cents)})
        </span>
      </h2>
      <DataTable
        columns={topupColumns}
        rows={adminTopups.items}
        rowKey={(r) => r.ts + '-' + (r.ref || r.targetUserId)}
        empty={t('admin.noAdminTopup')}
        size="sm"
      />

      <h2 className="admin-report-h">{t('admin.reportOrdersDetail')}</h2>
      <DataTable columns={orderColumns} rows={orderItems} rowKey={(o) => o.id} empty={t('admin.noData')} size="sm" />
    </div>
  );
}
