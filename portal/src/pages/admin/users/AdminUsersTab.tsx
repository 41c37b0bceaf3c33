// Every Hub account, fifty a page, searched by e-mail, phone or id and filtered by status and plan. A row
// opens the account; its button blocks or restores the account after a confirmation.

import { useState } from 'react';
import { useI18n } from '../../../i18n';
import { adminDisableUser, adminEnableUser, adminListUsers } from '../../../lib/hub/adminApi';
import { navigate } from '../../../context/router';
import { Button } from '../../../ui/widgets/Button';
import { DataTable, type DataColumn } from '../../../ui/widgets/DataTable';
import { Select } from '../../../ui/widgets/Select';
import { Spinner } from '../../../ui/widgets/Spinner';
import { TimeText } from '../../../ui/widgets/TimeText';
import { AdminConfirm } from '../AdminConfirm';
import { AdminFilteredList } from '../AdminFilteredList';
import { contactOf, formatCents, formatUsd } from '../adminFormat';
import { adminUserPath } from '../adminTabs';
import type { AdminUserRow } from '../adminTypes';
import { UserStatusBadge } from '../UserStatusBadge';
import { useFilteredPages, type FilteredPageLoader } from '../useFilteredPages';
import { userTitle } from './userLabels';
import { planName } from '../../../ui/common/valueWords';

interface Filters {
  q: string;
  status: string;
  plan: string;
}

const loadUsers: FilteredPageLoader<AdminUserRow, Filters> = ({ base, token }, filters, paging) =>
  adminListUsers<AdminUserRow>(base, token, { ...filters, withUsage: true, ...paging });

export function AdminUsersTab() {
  const { t } = useI18n();
  const list = useFilteredPages<AdminUserRow, Filters>({ q: '', status: '', plan: '' }, loadUsers);
  const { filters, commit, busy } = list;
  const [confirming, setConfirming] = useState<AdminUserRow | null>(null);

  const act = async () => {
    const row = confirming;
    if (!row) return;
    await list.act(async (hub) => {
      await (row.status === 'active' ? adminDisableUser : adminEnableUser)(hub.base, hub.token, row.id);
      setConfirming(null);
      void list.reload();
    });
  };

  const columns: DataColumn<AdminUserRow>[] = [
    {
      key: 'user',
      title: t('admin.thUser'),
      render: (u) => (
        <>
          <div>{userTitle(u, 'dash')}</div>
          <div className="muted mono admin-sub">{u.id}</div>
        </>
      ),
    },
    {
      key: 'plan',
      title: t('admin.thPlan'),
      render: (u) => (
        <>
          <div>{planName(t, u.plan)}</div>
          {u.planExpiresAt && (
            <div className="muted admin-sub">
              <TimeText value={u.planExpiresAt} />
            </div>
          )}
        </>
      ),
    },
    { key: 'role', title: t('admin.thRole'), render: (u) => (u.role === 'admin' ? t('admin.roleAdmin') : t('admin.roleUser')) },
    { key: 'status', title: t('admin.thStatus'), render: (u) => <UserStatusBadge status={u.status} /> },
    {
      key: 'nodes',
      title: t('admin.thNodes'),
      render: (u) => (
        <>
          {u.nodeCount}
          {u.nodeCount > 0 && <span className="muted">{' (' + u.onlineCount + ' ' + t('common.online') + ')'}</span>}
        </>
      ),
    },
    {
      key: 'orders',
      title: t('admin.thOrders'),
      render: (u) => (
        <>
          <div>{u.ordersCount}</div>
          {u.paidCents > 0 && <div className="admin-money admin-sub">{formatCents(u.paidCents)}</div>}
        </>
      ),
    },
    {
      key: 'usage',
      title: t('admin.thUsage'),
      render: (u) =>
        u.usage ? (
          <span className="admin-usage">
            <span className="muted">{t('admin.usageCumulative')}:</span>
            {formatUsd(u.usage.costUsd)} <span className="muted">{t('admin.usageToday')}</span>
            {formatUsd(u.usageToday?.costUsd ?? 0)}
          </span>
        ) : (
          <span className="muted">-</span>
        ),
    },
    { key: 'created', title: t('admin.thCreated'), render: (u) => <TimeText value={u.createdAt} /> },
    {
      key: 'actions',
      title: t('admin.thActions'),
      render: (u) => (
        <Button
          size="small"
          variant={u.status === 'active' ? 'danger' : 'primary'}
          disabled={busy}
          onClick={(e) => {
            e.stopPropagation(); // the button acts; the row would open the account
            setConfirming(u);
          }}
        >
          {u.status === 'active' ? t('admin.disable') : t('admin.enable')}
        </Button>
      ),
    },
  ];

  const disabling = confirming?.status === 'active';
  return (
    <AdminFilteredList
      tab="users"
      list={list}
      placeholder={t('admin.searchPlaceholder')}
      searchButton
      statuses={[{ value: 'active', label: t('admin.statusActive') }, { value: 'disabled', label: t('admin.statusDisabled') }, { value: 'deleted', label: t('admin.statusDeleted') }]}
      filters={
        <>
          <Select
            size="sm"
            title={t('admin.thPlan')}
            value={filters.plan}
            onChange={(plan) => commit({ plan })}
            options={[
              { value: '', label: t('admin.allPlans') },
              { value: 'free', label: t('admin.planFree') },
              { value: 'pro', label: t('admin.planPro') },
              { value: 'team', label: t('admin.planTeam') },
            ]}
          />
        </>
      }
      dialog={
        confirming && (
          <AdminConfirm
            title={(disabling ? t('admin.disable') : t('admin.enable')) + ' · ' + contactOf(confirming)}
            message={disabling ? t('admin.confirmDisable') : t('admin.confirmEnable')}
            danger={disabling}
            icon="user"
            busy={busy}
            onConfirm={() => void act()}
            onClose={() => setConfirming(null)}
          />
        )
      }
    >
      {list.loading && list.rows.length === 0 ? (
        <Spinner />
      ) : (
        <DataTable columns={columns} rows={list.rows} rowKey={(u) => u.id} onRowClick={(u) => navigate(adminUserPath(u.id))} empty={t('admin.noData')} />
      )}
    </AdminFilteredList>
  );
}
