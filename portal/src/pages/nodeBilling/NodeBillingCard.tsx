// The account's node billing as the Hub reports it: usable nodes, the price per node and day with a
// monthly estimate, how long the balance lasts, the free quota, and the suspension or low-balance notice.
// The Hub computes every figure; the card derives only the price in yuan and the monthly estimate.

import { useI18n } from '../../i18n';
import { nodeBillingOf, type NodeBilling, type Wallet } from '../../lib/hub/wallet';
import { Card } from '../../ui/widgets/Card';
import { cx } from '../../ui/widgets/cx';
import { formatYuan } from '../topup/formatYuan';
import './nodeBilling.css';

export interface NodeBillingCardProps {
  wallet: Wallet;
}

/** A month counts as 30 days, and only the nodes that are charged enter the estimate. */
export const BILLING_MONTH_DAYS = 30;

export function dailyPriceYuan(b: NodeBilling): number {
  return b.dailyPriceCents / 100;
}

export function monthlyEstimateYuan(b: NodeBilling): number {
  return (b.activeNodes * b.dailyPriceCents * BILLING_MONTH_DAYS) / 100;
}

/** Which notice the card shows: a pause wins over the low-balance warning. */
export function billingNotice(b: NodeBilling): 'suspended' | 'warning' | null {
  if (b.suspendedNodes > 0) return 'suspended';
  return b.warningTier != null ? 'warning' : null;
}

export function NodeBillingCard({ wallet }: NodeBillingCardProps) {
  const { t } = useI18n();
  const b = nodeBillingOf(wallet);
  if (!b) {
    return (
      <Card title={t('wallet.title')} icon="layers" tone="green" className="node-billing">
        <p className="muted node-billing-unavailable" role="status">
          {t('wallet.unavailable')}
        </p>
      </Card>
    );
  }
  const price = formatYuan(dailyPriceYuan(b));
  const notice = billingNotice(b);

  return (
    <Card title={t('wallet.title')} icon="layers" tone="green" className="node-billing">
      <p className="muted node-billing-intro">{t('wallet.intro')}</p>
      <div className="node-billing-tiles">
        <div className="node-billing-tile is-accent" data-tile="nodes">
          <div className="node-billing-label">{t('wallet.nodes')}</div>
          <div className="node-billing-value">
            {b.activeTotalNodes}
            <span className="node-billing-of">{' / ' + b.totalNodes}</span>
          </div>
          <span className={cx('node-billing-badge', b.suspendedNodes > 0 ? 'is-err' : 'is-ok')}>
            {b.suspendedNodes > 0 ? t('wallet.nodeSuspendedCount', { n: b.suspendedNodes }) : t('wallet.statusActive')}
          </span>
        </div>
        {b.exempt ? (
          <div className="node-billing-tile" data-tile="price">
            <div className="node-billing-label">{t('wallet.exemptLabel')}</div>
            <div className="node-billing-value is-text">{t('wallet.exemptValue')}</div>
            <div className="node-billing-hint">{t('wallet.exemptHint')}</div>
          </div>
        ) : (
          <div className="node-billing-tile" data-tile="price">
            <div className="node-billing-label">{t('wallet.dailyPrice')}</div>
            <div className="node-billing-value">{price}</div>
            <div className="node-billing-hint">
              {t('wallet.perNodeDay') +
                ' · ' +
                t('wallet.currentNodesMonthly', { n: b.activeNodes, amount: formatYuan(monthlyEstimateYuan(b)) })}
            </div>
          </div>
        )}
        <div className="node-billing-tile" data-tile="days">
          <div className="node-billing-label">{t('wallet.daysLeft')}</div>
          <div className="node-billing-value">
            {b.exempt ? t('wallet.unlimited') : b.daysRemaining == null ? '—' : t('wallet.daysUnit', { n: b.daysRemaining })}
          </div>
          <div className="node-billing-hint">
            {b.exempt ? t('wallet.exemptNodes') : b.freeNodes > 0 ? t('wallet.freeQuota', { n: b.freeNodes }) : t('wallet.noFreeQuota')}
          </div>
        </div>
      </div>
      {notice === 'suspended' && (
        <div className="notice notice-err node-billing-suspended">
          <div>{t('wallet.suspendedBanner', { n: b.suspendedNodes, price })}</div>
          <div className="muted">{t('wallet.suspendedHint')}</div>
        </div>
      )}
      {notice === 'warning' && (
        <div className="notice notice-warn node-billing-warning">
          {t('wallet.warnDays', { n: b.daysRemaining ?? 0, tier: b.warningTier ?? 0 })}
        </div>
      )}
      <p className="muted node-billing-rule">{t('wallet.ruleHint', { price })}</p>
    </Card>
  );
}
