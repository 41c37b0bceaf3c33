import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { I18nProvider } from '../../i18n';
import type { NodeBilling } from '../../lib/hub/wallet';
import { NodeBillingCard } from './NodeBillingCard';

// The card shows the Hub's figures; it derives only the price in yuan and the 30-day estimate, and picks
// one notice: a pause wins over the low-balance warning.

const billing = (patch: Partial<NodeBilling> = {}): NodeBilling => ({
  dailyPriceCents: 150,
  activeNodes: 3,
  activeTotalNodes: 4,
  totalNodes: 5,
  suspendedNodes: 0,
  exempt: false,
  daysRemaining: 20,
  freeNodes: 1,
  warningTier: null,
  ...patch,
});

afterEach(cleanup);

function show(patch: Partial<NodeBilling> = {}) {
  localStorage.setItem('vyagent.portal.lang', 'en');
  const { container } = render(
    <I18nProvider>
      <NodeBillingCard wallet={{ nodeBilling: billing(patch) }} />
    </I18nProvider>,
  );
  const text = (sel: string) => container.querySelector(sel)?.textContent ?? null;
  return {
    nodes: text('[data-tile="nodes"] .node-billing-value'),
    badge: text('.node-billing-badge'),
    badgeClass: container.querySelector('.node-billing-badge')?.className,
    priceLabel: text('[data-tile="price"] .node-billing-label'),
    price: text('[data-tile="price"] .node-billing-value'),
    priceHint: text('[data-tile="price"] .node-billing-hint'),
    days: text('[data-tile="days"] .node-billing-value'),
    daysHint: text('[data-tile="days"] .node-billing-hint'),
    suspended: text('.node-billing-suspended'),
    warning: text('.node-billing-warning'),
    rule: text('.node-billing-rule'),
    card: container.querySelector('.card')?.className,
  };
}

describe('NodeBillingCard', () => {
  it('a paying account: usable of all nodes, price and 30-day estimate, days left, free quota, the rule', () => {
    const c = show();
    expect(c.card).toContain('card-t-green');
    expect(c.nodes).toBe('4 / 5');
    expect([c.badge, c.badgeClass]).toEqual(['Active', 'node-billing-badge is-ok']);
    expect([c.priceLabel, c.price, c.priceHint]).toEqual(['Unit price', '¥1.50', 'per node per day · 3 billable nodes ≈ ¥135.00/mo (est.)']);
    expect([c.days, c.daysHint]).toEqual(['20 days', '1 node free forever']);
    expect([c.suspended, c.warning]).toEqual([null, null]);
    expect(c.rule).toBe('Rule: charged once a day at 00:00 as usable nodes × ¥1.50. When the balance runs short, earlier-enrolled nodes are kept.');
  });

  it.each<[string, Partial<NodeBilling>, Partial<ReturnType<typeof show>>]>([
    ['no billable node', { activeNodes: 0 }, { priceHint: 'per node per day · 0 billable nodes ≈ ¥0.00/mo (est.)' }],
    ['no figure for days', { daysRemaining: null }, { days: '—' }],
    ['no free quota', { freeNodes: 0 }, { daysHint: 'No free allowance — every node is billed' }],
    [
      'exempt, whatever the days and free nodes',
      { exempt: true, daysRemaining: 3, freeNodes: 0 },
      { priceLabel: 'Billing', price: 'Exempt', priceHint: 'Admin accounts are not billed for nodes', days: 'Unlimited', daysHint: 'Admin accounts have no node limit' },
    ],
    [
      'paused nodes beat the warning',
      { suspendedNodes: 2, warningTier: 7 },
      {
        badge: '2 paused',
        badgeClass: 'node-billing-badge is-err',
        warning: null,
        suspended:
          'Balance too low — 2 nodes paused. They resume automatically after top-up, oldest node first.' +
          'The day you top up is free; billing resumes the next day. Paused days are not charged either.',
      },
    ],
    [
      'a warning without a days figure says about 0 days',
      { warningTier: 3, daysRemaining: null },
      { suspended: null, warning: 'Your balance covers about 0 days (below the 3-day threshold). Top up soon, otherwise nodes will be paused one by one.' },
    ],
    ['exempt does not hide a warning here', { exempt: true, warningTier: 7, daysRemaining: 5 }, { warning: expect.stringContaining('about 5 days') }],
  ])('%s', (_name, patch, want) => {
    expect(show(patch)).toMatchObject(want);
  });
});
