import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../../i18n';
import { getStatement, getSubscription, listOrders } from '../../../lib/hub/billingApi';
import { HubError } from '../../../lib/hub/request';
import { saveHubSession } from '../../../lib/hub/session';
import type { Order, Subscription, UsageReport } from '../../../lib/hub/types';
import { getHubUsage } from '../../../lib/hub/workApi';
import { AccountBillingView } from './AccountBillingView';
import type { Statement } from './statement';

// The subscription and usage tabs on a fake Hub client: the three records taken all or nothing, what the
// plan card and the statement tables show, and the usage report's ranges, order and money.

vi.mock('../../../lib/hub/billingApi', () => ({ getSubscription: vi.fn(), listOrders: vi.fn(), getStatement: vi.fn() }));
vi.mock('../../../lib/hub/workApi', () => ({ getHubUsage: vi.fn() }));
const subApi = vi.mocked(getSubscription);
const ordersApi = vi.mocked(listOrders);
const statementApi = vi.mocked(getStatement);
const usageApi = vi.mocked(getHubUsage);

const SUB: Subscription = { plan: 'pro', planExpiresAt: null, usage: { nodes: 3, fleets: 1 }, limits: { maxNodes: 0, maxFleets: 4 } };
const ORDERS: Order[] = [
  { id: 'ord_1', purpose: 'wallet', amount: 5000, provider: 'wechat', status: 'paid', createdAt: '2026-12-01T08:00:00Z', paidAt: '2026-12-01T08:01:00Z' },
  { id: 'ord_2', purpose: 'mystery', amount: 100, provider: 'alipay', status: 'created', createdAt: '2026-12-02T08:00:00Z' },
];
const STATEMENT: Statement = {
  totals: { closingBalanceCents: 4200, walletTopupCents: 5000, nodeChargeCents: 700 },
  nodeCharges: [
    { at: 'a', day: '2026-12-01', activeNodes: 3, billableNodes: 2, amountCents: 200 },
    { at: 'b', day: '2026-12-02', activeNodes: 2, billableNodes: 2, amountCents: 200 },
  ],
  modelUsage: { items: [{ day: '2026-12-01', requests: 4, charge: 0.125 }, {}] },
  entries: [{ ref: 'ord_1', at: '2026-12-01T08:01:00Z', amountCents: 5000, balanceAfterCents: 5000, provider: 'wechat', note: null }],
};
const agg = (input: number, output: number, costUsd: number, calls = 1) => ({ calls, input, output, cacheRead: 0, costUsd, unpriced: 0 });
const REPORT: UsageReport = {
  total: { calls: 9, input: 12_000, output: 3_000, cacheRead: 3_000, costUsd: 0.1, unpriced: 0 },
  days: [
    { key: '2026-12-13', agg: agg(1000, 0, 0.02) },
    { key: '2026-12-14', agg: agg(9000, 1000, 0.08) },
  ],
  nodes: [
    { nodeId: 'n_small', nodeLabel: '', agg: agg(100, 0, 0.05) },
    { nodeId: 'n_big', nodeLabel: '', agg: agg(5000, 0, 0.05) },
    { nodeId: 'n_top', nodeLabel: '', agg: agg(10, 0, 0.5) },
  ],
  projects: [],
};

const flush = () => act(async () => {
  for (let i = 0; i < 8; i++) await Promise.resolve();
});

async function mount(view: 'subscription' | 'usage') {
  render(
    <I18nProvider>
      <AccountBillingView view={view} />
    </I18nProvider>,
  );
  await flush();
}

const cells = (card: string) =>
  [...document.querySelectorAll(`.${card} tbody tr`)].map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent));

beforeEach(() => {
  localStorage.clear();
  saveHubSession('http://hub.test', 'tok');
  subApi.mockReset().mockResolvedValue(SUB);
  ordersApi.mockReset().mockResolvedValue(ORDERS);
  statementApi.mockReset().mockResolvedValue(STATEMENT);
  usageApi.mockReset().mockResolvedValue(REPORT);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('loading all or nothing', () => {
  it('a failed statement alone shows one error and none of the other two answers; retry brings all three', async () => {
    statementApi.mockRejectedValueOnce(new HubError('boom', { status: 500 }));
    await mount('subscription');
    expect(screen.getByRole('alert')).toBeTruthy();
    expect(screen.getByText('No subscription')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await flush();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(document.querySelector('.account-plan-name')?.textContent).toBe('Pro');
    expect(statementApi).toHaveBeenCalledWith('http://hub.test', 'tok');
  });

  it('a failed refresh keeps what was shown, even the answers that did arrive', async () => {
    await mount('subscription');
    subApi.mockResolvedValueOnce({ ...SUB, plan: 'team' });
    ordersApi.mockRejectedValueOnce(new HubError('down', { status: 503 }));
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    await flush();
    expect(screen.getByRole('alert')).toBeTruthy();
    expect(document.querySelector('.account-plan-name')?.textContent).toBe('Pro');
  });
});

describe('subscription card', () => {
  it('the plan by its name, perpetual without expiry, quota bars of 100 % (limit 0) and 25 %', async () => {
    subApi.mockResolvedValue({ ...SUB, usage: { nodes: 3, fleets: 1 } });
    await mount('subscription');
    expect(document.querySelector('.account-plan-name')?.textContent).toBe('Pro');
    expect(screen.getByText('Perpetual')).toBeTruthy();
    expect(screen.getByText('Devices: 3 / 0')).toBeTruthy();
    const bars = [...document.querySelectorAll<HTMLElement>('.progress-bar')].map((b) => b.style.width);
    expect(bars).toEqual(['100%', '25%']);
  });

  it('the free plan by name, an expiry as a date; refresh loads all three again', async () => {
    subApi.mockResolvedValue({ ...SUB, plan: 'free', planExpiresAt: '2027-01-02T03:04:05Z' });
    await mount('subscription');
    expect(document.querySelector('.account-plan-name')?.textContent).toBe('Free');
    expect(document.querySelector('.account-plan-expiry')?.textContent).toMatch(/^Valid until .*2027/);
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    await flush();
    expect([subApi, ordersApi, statementApi].map((f) => f.mock.calls.length)).toEqual([2, 2, 2]);
  });
});

describe('usage cards', () => {
  it('summary, node charges, model usage, top-ups and orders', async () => {
    await mount('usage');
    expect([...document.querySelectorAll('.account-stat-value')].map((v) => v.textContent)).toEqual(['¥42.00', '¥50.00', '¥7.00', '—']);
    expect(cells('account-node-charges')).toEqual([
      ['2026-12-01', '3 / 2', '¥2.00'],
      ['2026-12-02', '2', '¥2.00'],
    ]);
    expect(cells('account-model-usage')).toEqual([
      ['2026-12-01', '4', '¥0.13'],
      ['—', '0', '¥0.00'],
    ]);
    const topup = cells('account-topups')[0];
    expect(topup.slice(1)).toEqual(['¥50.00', '¥50.00', 'WeChat Pay', '—']);
    const orders = cells('account-orders');
    expect(orders.map((r) => [r[0], r[1], r[2], r[3], r[4]])).toEqual([
      ['ord_1', 'Top-up', '¥50.00', 'WeChat Pay', 'Paid'],
      // A purpose this version has no word for is shown as the Hub sent it.
      ['ord_2', 'mystery', '¥1.00', 'Alipay', 'Awaiting payment'],
    ]);
    expect(orders[1][6]).toBe('—');
  });

  it('empty statement lists show their empty texts', async () => {
    statementApi.mockResolvedValue({});
    ordersApi.mockResolvedValue([]);
    await mount('usage');
    for (const text of ['No node charges', 'No calls in this period']) expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getAllByText('No orders')).toHaveLength(2);
  });
});

describe('usage report', () => {
  it('7 days by default; 30 days asks from 29 days before today (UTC)', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-12-14T23:30:00Z'));
    await mount('usage');
    expect(usageApi).toHaveBeenLastCalledWith('http://hub.test', 'tok', { from: '2026-12-08', to: '2026-12-14', groupBy: 'day' });
    fireEvent.click(screen.getByRole('button', { name: '30 days' }));
    await flush();
    expect(usageApi).toHaveBeenLastCalledWith('http://hub.test', 'tok', { from: '2026-11-15', to: '2026-12-14', groupBy: 'day' });
    expect(document.querySelector('.usage-range')?.textContent).toBe('2026-11-15 – 2026-12-14');
  });

  it('figures, bars and devices by cost then input, in dollars', async () => {
    await mount('usage');
    expect([...document.querySelectorAll('.usage-stat-value')].map((v) => v.textContent)).toEqual(['9', '12.0k', '3.0k', '3.0k (25%)', '$0.1000']);
    expect([...document.querySelectorAll<HTMLElement>('.usage-chart-bar')].map((b) => b.style.height)).toEqual(['10px', '96px']);
    expect([...document.querySelectorAll('.usage-chart-label')].map((l) => l.textContent)).toEqual(['12-13', '12-14']);
    expect(document.querySelector('.usage-chart-col')?.getAttribute('title')).toBe('2026-12-13 · Input 1000 / Output 0 · $0.0200');
    expect([...document.querySelectorAll('.usage-node')].map((r) => r.getAttribute('data-node'))).toEqual(['n_top', 'n_big', 'n_small']);
  });

  it('in another currency with the stored rate, which the rate field changes and stores', async () => {
    localStorage.setItem('vyagent.usage.currency', 'CNY');
    localStorage.setItem('vyagent.usage.rate', '7.2');
    await mount('usage');
    expect(document.querySelector('.usage-stat-cost .usage-stat-value')?.textContent).toBe('0.7200 CNY');
    fireEvent.change(document.querySelector('input[name="usageRate"]')!, { target: { value: '20' } });
    expect(document.querySelector('.usage-stat-cost .usage-stat-value')?.textContent).toBe('2.00 CNY');
    expect(localStorage.getItem('vyagent.usage.rate')).toBe('20');
  });

  it('a failed report shows its error above the figures of the previous one', async () => {
    await mount('usage');
    usageApi.mockRejectedValueOnce(new HubError('usage down', { code: 'nope', status: 400 }));
    fireEvent.click(screen.getByRole('button', { name: 'Today' }));
    await flush();
    expect(document.querySelector('.usage-view .msg-err')?.textContent).toBe('usage down');
    expect(document.querySelectorAll('.usage-node')).toHaveLength(3);
  });
});
