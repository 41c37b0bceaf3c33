// The console's first tab: four figures that lead to their lists, revenue by payment channel and the
// platform's model usage.

import { useEffect, useState } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { adminGetOverview } from '../../lib/hub/adminApi';
import { navigate } from '../../context/router';
import { Card } from '../../ui/widgets/Card';
import { EmptyState } from '../../ui/widgets/EmptyState';
import { ErrorText } from '../../ui/widgets/ErrorState';
import { FigureTile, FigureTiles, type FigureTone } from '../../ui/widgets/FigureTile';
import { PayChannelLabel } from '../../ui/widgets/PayChannelLabel';
import { Spinner } from '../../ui/widgets/Spinner';
import { useLatestGuard } from '../common';
import { AdminKv } from './AdminKv';
import { formatCents, formatCompact, formatUsd } from './adminFormat';
import { hubTarget } from './adminSession';
import type { AdminOverview } from './adminTypes';

interface StatTile {
  key: string;
  tone: FigureTone;
  icon: string;
  value: string;
  label: string;
  sub: string | null;
  to: string;
}

function tiles(o: AdminOverview, t: ReturnType<typeof useI18n>['t']): StatTile[] {
  return [
    {
      key: 'users', tone: 'green', icon: 'user', value: String(o.users.total), label: t('admin.statUsers'),
      // Deleted accounts count as blocked too: neither can sign in.
      sub: t('admin.newLast7d') + ': ' + o.users.newLast7d + ' · ' + t('admin.statusDisabled') + ': ' + (o.users.disabled + o.users.deleted),
      to: '/admin/users',
    },
    {
      key: 'nodes', tone: 'blue', icon: 'server', value: o.nodes.online + '/' + o.nodes.total, label: t('admin.statNodes'),
      sub: t('admin.onlineHint', { online: o.nodes.online, total: o.nodes.total }), to: '/admin/users',
    },
    {
      key: 'orders', tone: 'violet', icon: 'tag', value: String(o.orders.total), label: t('admin.statOrders'),
      sub: t('admin.statRevenue30d') + ': ' + formatCents(o.orders.revenue30dCents), to: '/admin/orders',
    },
    {
      key: 'revenue', tone: 'amber', icon: 'activity', value: formatCents(o.orders.revenueCents), label: t('admin.statRevenue'),
      sub: o.usage ? t('admin.usageCost') + ': ' + formatUsd(o.usage.costUsd) : null, to: '/admin/orders',
    },
  ];
}

export function AdminOverviewTab() {
  const { t } = useI18n();
  const errorText = useErrorText();
  const guard = useLatestGuard();
  const [data, setData] = useState<AdminOverview | null>(null);
  const [error, setError] = useState<unknown>(null);

  // Loads again when the language changes, since the error text is written in it.
  useEffect(() => {
    const hub = hubTarget();
    if (!hub) return;
    const ticket = guard.next();
    adminGetOverview<AdminOverview>(hub.base, hub.token).then(
      (answer) => {
        if (guard.isLatest(ticket)) setData(answer);
      },
      (e: unknown) => {
        if (guard.isLatest(ticket)) setError(e ?? new Error(String(e)));
      },
    );
  }, [guard, errorText]);

  if (!data) return error != null ? <ErrorText>{errorText(error)}</ErrorText> : <Spinner />;
  const usage = data.usage;
  return (
    <div className="admin-overview">
      <FigureTiles>
        {tiles(data, t).map((tile) => (
          <FigureTile key={tile.key} name={tile.key} tone={tile.tone} icon={tile.icon} value={tile.value} label={tile.label} sub={tile.sub} leads onClick={() => navigate(tile.to)} />
        ))}
      </FigureTiles>
      <div className="admin-cols">
        <Card title={t('admin.revenueByProvider')} icon="tag" tone="violet">
          {data.orders.byProvider.length === 0 ? (
            <EmptyState>{t('admin.noData')}</EmptyState>
          ) : (
            data.orders.byProvider.map((p, i) => (
              <AdminKv
                key={p.provider + '-' + i}
                k={<PayChannelLabel provider={p.provider} />}
                v={<span className="admin-money">{formatCents(p.amount) + ' · ' + p.count}</span>}
              />
            ))
          )}
        </Card>
        <Card title={t('admin.usageTotal')} icon="activity" tone="green">
          {usage ? (
            <>
              <AdminKv k={t('admin.usageCalls')} v={usage.calls} />
              <AdminKv k={t('admin.usageTokens')} v={formatCompact(usage.input) + ' / ' + formatCompact(usage.output)} />
              <AdminKv k={t('admin.usageCost')} v={formatUsd(usage.costUsd)} />
            </>
          ) : (
            <EmptyState>{t('admin.noData')}</EmptyState>
          )}
        </Card>
      </div>
    </div>
  );
}
