// One account in full: who it is and what it may do, its plan, usage and wallet, its device groups,
// devices and orders, with the administrator's actions on each. One action runs at a time.

import { useCallback, useEffect, useState } from 'react';
import { useErrorText, useI18n } from '../../../i18n';
import { adminGetUser } from '../../../lib/hub/adminApi';
import { navigate } from '../../../context/router';
import { Badge } from '../../../ui/widgets/Badge';
import { Button } from '../../../ui/widgets/Button';
import { Card } from '../../../ui/widgets/Card';
import { DataTable } from '../../../ui/widgets/DataTable';
import { EmptyState } from '../../../ui/widgets/EmptyState';
import { ErrorText } from '../../../ui/widgets/ErrorState';
import { PayChannelLabel } from '../../../ui/widgets/PayChannelLabel';
import { Spinner } from '../../../ui/widgets/Spinner';
import { TimeText } from '../../../ui/widgets/TimeText';
import { groupName } from '../../../ui/common/groupName';
import { useLatestGuard } from '../../common';
import { AdminConfirm } from '../AdminConfirm';
import { AdminKv } from '../AdminKv';
import { formatCents, formatCompact, formatUsd } from '../adminFormat';
import { hubTarget } from '../adminSession';
import type { AdminUserDetail } from '../adminTypes';
import { OrderMarkButton } from '../OrderMarkButton';
import { UserStatusBadge } from '../UserStatusBadge';
import { UserWalletPanel } from '../wallet/UserWalletPanel';
import { EditPlanDialog } from './EditPlanDialog';
import { NotifyUserDialog } from './NotifyUserDialog';
import { ResetPasswordDialog } from './ResetPasswordDialog';
import { planAction, type PendingAction } from './userActions';
import { userTitle } from './userLabels';
import { orderStatusText, planName, planPeriodText } from '../../../ui/common/valueWords';

type OpenDialog = 'plan' | 'notify' | 'password' | null;

export function AdminUserView({ id }: { id: string }) {
  const { t } = useI18n();
  const errorText = useErrorText();
  const guard = useLatestGuard();
  const [detail, setDetail] = useState<AdminUserDetail | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // A question remembers the account it was asked about: when the route moves to another account, the
  // old one stays on screen until the new one has loaded, and a yes must act on the one the admin saw.
  const [pending, setPending] = useState<{ action: PendingAction; userId: string } | null>(null);
  const [dialog, setDialog] = useState<OpenDialog>(null);

  const load = useCallback(async () => {
    const hub = hubTarget();
    if (!hub) return;
    const ticket = guard.next();
    try {
      const answer = await adminGetUser<AdminUserDetail>(hub.base, hub.token, id);
      if (guard.isLatest(ticket)) setDetail(answer);
    } catch (e) {
      if (guard.isLatest(ticket)) setError(e ?? new Error(String(e)));
    }
  }, [id, guard]);

  useEffect(() => {
    void load();
  }, [load]);

  const confirmPending = async () => {
    const hub = hubTarget();
    if (!hub || !pending || busy) return;
    const plan = planAction(pending.action);
    setBusy(true);
    setError(null);
    setNotice(null);
    try {
      await plan.run(hub, pending.userId);
      if (plan.notice) setNotice(t(plan.notice));
      void load();
    } catch (e) {
      setError(e ?? new Error(String(e)));
    } finally {
      setBusy(false);
      setPending(null);
    }
  };

  if (!detail) return error != null ? <ErrorText>{errorText(error)}</ErrorText> : <Spinner />;

  const u = detail.summary;
  const isAdmin = u.role === 'admin';
  const total = detail.usage?.total;
  const ask = (action: PendingAction) => setPending({ action, userId: u.id });
  const afterDialog = (key: string | null, reload: boolean) => () => {
    setDialog(null);
    if (key) {
      setError(null);
      setNotice(t(key));
    }
    if (reload) void load();
  };
  const pendingPlan = pending ? planAction(pending.action) : null;

  return (
    <div className="admin-user" data-user={u.id}>
      <div className="admin-detail-head">
        <Button size="small" onClick={() => navigate('/admin/users')}>
          {'← ' + t('admin.back')}
        </Button>
        <h2>{userTitle(u, 'id')}</h2>
        <UserStatusBadge status={u.status} />
        {isAdmin && <span className="badge badge-ok">{t('admin.roleAdmin')}</span>}
      </div>
      {error != null && <ErrorText>{errorText(error)}</ErrorText>}
      {notice && <div className="notice notice-ok">{notice}</div>}

      <div className="admin-cols">
        <Card title={t('admin.userInfo')} icon="user" tone="blue">
          <AdminKv k="ID" v={<span className="mono">{u.id}</span>} />
          <AdminKv k={t('admin.thCreated')} v={<TimeText value={u.createdAt} />} />
          <AdminKv k={t('admin.thNodes')} v={u.nodeCount + ' (' + u.onlineCount + ' ' + t('common.online') + ')'} />
          <AdminKv k={t('admin.thOrders')} v={u.ordersCount + ' · ' + formatCents(u.paidCents)} />
          <div className="admin-actions">
            {u.status === 'active' ? (
              <Button size="small" variant="danger" disabled={busy} onClick={() => ask({ kind: 'disable' })}>
                {t('admin.disable')}
              </Button>
            ) : (
              <Button size="small" variant="primary" disabled={busy} onClick={() => ask({ kind: 'enable' })}>
                {t('admin.enable')}
              </Button>
            )}
            {u.status !== 'deleted' && (
              <Button size="small" variant="danger" disabled={busy} onClick={() => ask({ kind: 'delete' })}>
                {t('admin.softDelete')}
              </Button>
            )}
            <Button size="small" disabled={busy} onClick={() => ask({ kind: 'role', role: isAdmin ? 'user' : 'admin' })}>
              {isAdmin ? t('admin.unsetAdmin') : t('admin.setAdmin')}
            </Button>
            <Button size="small" disabled={busy} onClick={() => setDialog('notify')}>
              {t('admin.notify')}
            </Button>
            <Button size="small" disabled={busy} onClick={() => setDialog('password')}>
              {t('admin.resetPassword')}
            </Button>
          </div>
          <p className="muted admin-note">{t('admin.disableNotice')}</p>
        </Card>

        <Card
          title={t('admin.userPlan')}
          icon="tag"
          tone="violet"
          extra={
            <Button size="small" disabled={busy} onClick={() => setDialog('plan')}>
              {t('admin.editPlan')}
            </Button>
          }
        >
          <AdminKv k={t('admin.thPlan')} v={planName(t, u.plan)} />
          <AdminKv k={t('deviceGroup.expiresAt')} v={u.planExpiresAt ? <TimeText value={u.planExpiresAt} /> : t('admin.neverExpires')} />
          {detail.subscription ? (
            <AdminKv
              k={t('admin.subscription')}
              v={
                <>
                  {planPeriodText(t, detail.subscription.plan, detail.subscription.period) + ' · ' + formatCents(detail.subscription.amount) + ' · '}
                  <PayChannelLabel provider={detail.subscription.channel} />
                </>
              }
            />
          ) : (
            <p className="muted admin-note">{t('admin.noSubscription')}</p>
          )}
        </Card>

        <Card title={t('admin.userUsage')} icon="activity" tone="green">
          {total && total.calls > 0 ? (
            <>
              <AdminKv k={t('admin.usageCalls')} v={total.calls} />
              <AdminKv k={t('admin.usageTokens')} v={formatCompact(total.input) + ' / ' + formatCompact(total.output)} />
              <AdminKv k={t('admin.usageCost')} v={formatUsd(total.costUsd)} />
            </>
          ) : (
            <EmptyState>{t('admin.noData')}</EmptyState>
          )}
        </Card>
      </div>

      <UserWalletPanel userId={u.id} onChanged={() => void load()} />

      <Card title={t('admin.userFleets')} icon="group" tone="cyan">
        <DataTable
          size="sm"
          rows={detail.fleets}
          rowKey={(f) => f.id}
          empty={t('admin.noData')}
          columns={[
            { key: 'name', title: t('admin.thFleetName'), render: (f) => groupName(f, t('ni.ungrouped')) },
            { key: 'id', title: 'ID', render: (f) => <span className="mono">{f.id}</span> },
            { key: 'nodes', title: t('admin.thNodes'), render: (f) => f.nodeCount },
            { key: 'created', title: t('admin.thCreated'), render: (f) => <TimeText value={f.createdAt} /> },
            {
              key: 'actions',
              title: t('admin.thActions'),
              // The ungrouped group is where a deleted group's devices go; it cannot go itself.
              render: (f) =>
                f.ungrouped ? null : (
                  <Button size="small" variant="danger" disabled={busy} onClick={() => ask({ kind: 'deleteFleet', id: f.id, name: f.name })}>
                    {t('common.delete')}
                  </Button>
                ),
            },
          ]}
        />
      </Card>

      <Card title={t('admin.userNodes')} icon="server" tone="blue">
        <DataTable
          size="sm"
          rows={detail.nodes}
          rowKey={(n) => n.nodeId}
          empty={t('admin.noData')}
          columns={[
            { key: 'label', title: t('admin.thUser'), render: (n) => n.label || '-' },
            { key: 'id', title: 'Node ID', render: (n) => <span className="mono">{n.nodeId}</span> },
            {
              key: 'status',
              title: t('admin.thStatus'),
              render: (n) => <Badge ok={!!n.state?.online}>{n.state?.online ? t('common.online') : t('common.offline')}</Badge>,
            },
            { key: 'platform', title: 'Platform', render: (n) => n.state?.platform || '-' },
            { key: 'seen', title: t('admin.lastSeen'), render: (n) => <TimeText value={n.state?.lastSeen} /> },
            {
              key: 'actions',
              title: t('admin.thActions'),
              render: (n) => (
                <Button size="small" variant="danger" disabled={busy} onClick={() => ask({ kind: 'deleteNode', id: n.nodeId, label: n.label ?? '' })}>
                  {t('common.remove')}
                </Button>
              ),
            },
          ]}
        />
      </Card>

      <Card title={t('admin.userOrders')} icon="clock" tone="amber">
        <DataTable
          size="sm"
          rows={detail.orders}
          rowKey={(o) => o.id}
          empty={t('admin.noData')}
          columns={[
            { key: 'id', title: t('admin.thOrder'), render: (o) => <span className="mono">{o.id}</span> },
            {
              key: 'plan',
              title: t('admin.thPlan'),
              render: (o) => (o.plan ? planName(t, o.plan) : '') + '/' + (o.period === 'yearly' ? t('account.year') : t('account.month')),
            },
            { key: 'amount', title: t('admin.thAmount'), render: (o) => <span className="admin-money">{formatCents(o.amount)}</span> },
            { key: 'provider', title: t('admin.thProvider'), render: (o) => <PayChannelLabel provider={o.provider} /> },
            { key: 'status', title: t('admin.thStatus'), render: (o) => orderStatusText(t, o.status) },
            { key: 'created', title: t('admin.thCreated'), render: (o) => <TimeText value={o.createdAt} /> },
            { key: 'paid', title: t('admin.thPaidAt'), render: (o) => <TimeText value={o.paidAt} fallback="—" /> },
            {
              key: 'actions',
              title: t('admin.thActions'),
              render: (o) => <OrderMarkButton status={o.status} disabled={busy} onMark={(status) => ask({ kind: 'markOrder', id: o.id, status })} />,
            },
          ]}
        />
      </Card>

      {pending && pendingPlan && (
        <AdminConfirm
          title={t('admin.thActions')}
          message={t(pendingPlan.message.key, pendingPlan.message.params)}
          danger={pendingPlan.danger}
          busy={busy}
          onConfirm={() => void confirmPending()}
          onClose={() => setPending(null)}
        />
      )}
      {dialog === 'plan' && <EditPlanDialog user={u} onClose={() => setDialog(null)} onSaved={afterDialog('admin.planUpdated', true)} />}
      {dialog === 'notify' && <NotifyUserDialog userId={u.id} onClose={() => setDialog(null)} onSent={afterDialog('admin.notifySent', false)} />}
      {dialog === 'password' && <ResetPasswordDialog user={u} onClose={() => setDialog(null)} onSaved={afterDialog('admin.resetPasswordDone', false)} />}
    </div>
  );
}
