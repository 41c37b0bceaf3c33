// The Hub's payment orders, fifty a page, filtered by status, channel, text and creation date; an open
// order can be marked paid and a paid one refunded.

import { useState } from 'react';
import { useI18n } from '../../../i18n';
import { adminListOrders, adminMarkOrder } from '../../../lib/hub/adminApi';
import { navigate } from '../../../context/router';
import { DataTable, type DataColumn } from '../../../ui/widgets/DataTable';
import { PayChannelLabel } from '../../../ui/widgets/PayChannelLabel';
import { Select } from '../../../ui/widgets/Select';
import { TimeText } from '../../../ui/widgets/TimeText';
import { AdminConfirm } from '../AdminConfirm';
import { AdminFilteredList } from '../AdminFilteredList';
import { formatCents } from '../adminFormat';
import { adminUserPath } from '../adminTabs';
import type { AdminOrder } from '../adminTypes';
import { OrderMarkButton } from '../OrderMarkButton';
import { useFilteredPages, type FilteredPageLoader } from '../useFilteredPages';
import { orderStatusText, planPeriodText } from '../../../ui/common/valueWords';

interface Filters {
  q: string;
  status: string;
  provider: string;
  from: string;
  to: string;
}

const loadOrders: FilteredPageLoader<AdminOrder, Filters> = ({ base, token }, filters, paging) => adminListOrders<AdminOrder>(base, token, { ...filters, ...paging });

export function AdminOrdersTab() {
  const { t } = useI18n();
  const list = useFilteredPages<AdminOrder, Filters>({ q: '', status: '', provider: '', from: '', to: '' }, loadOrders);
  const { filters, commit, busy } = list;
  const [confirming, setConfirming] = useState<{ id: string; status: 'paid' | 'refunded' } | null>(null);

  const mark = async () => {
    const target = confirming;
    setConfirming(null);
    if (!target || busy) return;
    await list.act(async (hub) => {
      await adminMarkOrder(hub.base, hub.token, target.id, { status: target.status });
      await list.reload();
    });
  };

  const columns: DataColumn<AdminOrder>[] = [
    { key: 'id', title: t('admin.thOrder'), render: (o) => <span className="mono">{o.id}</span> },
    {
      key: 'user',
      title: t('admin.thUser'),
      render: (o) => {
        const userId = o.userId ?? '';
        return (
          <a
            className="admin-link"
            href={'#' + userId}
            title={userId}
            onClick={(e) => {
              e.preventDefault();
              if (userId) navigate(adminUserPath(userId));
            }}
          >
            {o.user?.email || o.user?.phone || userId}
          </a>
        );
      },
    },
    { key: 'plan', title: t('admin.thPlan'), render: (o) => planPeriodText(t, o.plan, o.period) },
    { key: 'amount', title: t('admin.thAmount'), render: (o) => <span className="admin-money">{formatCents(o.amount)}</span> },
    { key: 'provider', title: t('admin.thProvider'), render: (o) => <PayChannelLabel provider={o.provider} /> },
    { key: 'status', title: t('admin.thStatus'), render: (o) => orderStatusText(t, o.status) },
    { key: 'created', title: t('admin.thCreated'), render: (o) => <TimeText value={o.createdAt} /> },
    { key: 'paid', title: t('admin.thPaidAt'), render: (o) => <TimeText value={o.paidAt} fallback="—" /> },
    {
      key: 'actions',
      title: t('admin.thActions'),
      render: (o) => <OrderMarkButton status={o.status} disabled={busy} onMark={(status) => setConfirming({ id: o.id, status })} />,
    },
  ];

  const refunding = confirming?.status === 'refunded';
  return (
    <AdminFilteredList
      tab="orders"
      list={list}
      placeholder={t('admin.searchOrderPlaceholder')}
      statuses={(['created', 'paid', 'refunded'] as const).map((value) => ({ value, label: orderStatusText(t, value) }))}
      filters={
        <>
          <Select
            size="sm"
            title={t('admin.thProvider')}
            value={filters.provider}
            onChange={(provider) => commit({ provider })}
            options={[
              { value: '', label: t('admin.allProviders') },
              { value: 'mock', label: 'mock' },
              { value: 'wechat', label: t('pay.wechat') },
              { value: 'alipay', label: t('pay.alipay') },
            ]}
          />
          <input type="date" data-filter="from" aria-label={t('admin.thCreated')} value={filters.from} onChange={(e) => commit({ from: e.target.value })} />
          <span className="muted">~</span>
          <input type="date" data-filter="to" aria-label={t('admin.thCreated')} value={filters.to} onChange={(e) => commit({ to: e.target.value })} />
        </>
      }
      dialog={
        confirming && (
          <AdminConfirm
            title={refunding ? t('admin.markRefunded') : t('admin.markPaid')}
            message={refunding ? t('admin.confirmMarkRefunded') : t('admin.confirmMarkPaid')}
            danger={refunding}
            icon="tag"
            busy={busy}
            onConfirm={() => void mark()}
            onClose={() => setConfirming(null)}
          />
        )
      }
    >
      <DataTable columns={columns} rows={list.rows} rowKey={(o) => o.id} empty={t('admin.noData')} />
    </AdminFilteredList>
  );
}
