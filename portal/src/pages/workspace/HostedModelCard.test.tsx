import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../i18n';
import { getApiService, getWallet } from '../../lib/hub/billingApi';
import { saveHubSession } from '../../lib/hub/session';
import type { NodeBilling, Wallet } from '../../lib/hub/wallet';
import type { ApiServiceView } from '../api/apiService';
import type { TopupDialogProps } from '../topup/TopupDialog';
import { HostedModelCard, walletNotice } from './HostedModelCard';

// The hosted-model card on a fake Hub client: when it shows, its figures and notices, reloads that fail,
// the detail dialog's late answers, and the top-up reloading the card.

vi.mock('../../lib/hub/billingApi', () => ({ getApiService: vi.fn(), getWallet: vi.fn() }));
vi.mock('../topup/TopupDialog', () => ({
  TopupDialog: ({ onClose, onDone, initialAmount }: TopupDialogProps) => (
    <div data-testid="topup" data-amount={initialAmount ?? ''}>
      <button onClick={onClose}>fake close</button>
      <button onClick={onDone}>fake done</button>
    </div>
  ),
}));
const serviceApi = vi.mocked(getApiService);
const walletApi = vi.mocked(getWallet);

const view = (over: Partial<ApiServiceView> = {}): ApiServiceView => ({
  linked: true,
  gatewayConfigured: true,
  balance: { available: 88.5, reserved: 1.5, ledger_balance: 90 },
  bonusYuan: 0,
  usage: { summary: { requests: 12, prompt_tokens: 1000, completion_tokens: 500, charge: 2.5 }, items: [], group_by: 'day' },
  recharges: { total: 0, items: [] },
  ...over,
});
const billing = (over: Partial<NodeBilling> = {}): Wallet => ({
  nodeBilling: { dailyPriceCents: 100, activeNodes: 1, activeTotalNodes: 1, totalNodes: 1, suspendedNodes: 0, exempt: false, daysRemaining: 30, freeNodes: 0, warningTier: null, ...over },
});

const settle = () =>
  act(async () => {
    for (let i = 0; i < 8; i++) await Promise.resolve();
  });

/** Answers by the query: today's range (from = today's midnight) or the 30-day one, with or without grouping. */
function answerViews(today: ApiServiceView, month: ApiServiceView) {
  serviceApi.mockImplementation(async (_b, _t, q = {}) => (q.from === new Date(new Date().setHours(0, 0, 0, 0)).toISOString() ? today : month));
}

async function mount() {
  const view = render(
    <I18nProvider>
      <HostedModelCard />
    </I18nProvider>,
  );
  await settle();
  return view;
}

const cell = (kind: string) => document.querySelector(`.ws-vyai-cell[data-kind="${kind}"]`) as HTMLButtonElement;
/** What the cell shows (without the words only a screen reader reads). */
const shown = (kind: string) => Array.from(cell(kind).querySelectorAll('.ws-vyai-cell-text > :not(.vy-sr-only)')).map((e) => e.textContent).join('');

beforeEach(() => {
  localStorage.clear();
  saveHubSession('http://hub.test', 'tok');
  serviceApi.mockReset();
  walletApi.mockReset().mockResolvedValue(billing());
});
afterEach(cleanup);

describe('walletNotice', () => {
  it.each<[string, Wallet | null, ReturnType<typeof walletNotice>]>([
    ['no wallet', null, null],
    ['a wallet without node billing', {} as Wallet, null],
    ['exempt with 3 paused', billing({ exempt: true, suspendedNodes: 3, warningTier: 7 }), null],
    ['paused nodes beat the warning', billing({ suspendedNodes: 2, warningTier: 7 }), { kind: 'suspended', n: 2 }],
    ['a warning without a day count says 0', billing({ warningTier: 3, daysRemaining: null }), { kind: 'warn', n: 0, tier: 3 }],
    ['nothing to say', billing(), null],
  ])('%s', (_name, wallet, notice) => {
    expect(walletNotice(wallet)).toEqual(notice);
  });
});

describe('HostedModelCard', () => {
  it.each([true, false])('stays hidden without a model gateway (linked: %s)', async (linked) => {
    answerViews(view({ linked, gatewayConfigured: false }), view({ linked, gatewayConfigured: false }));
    await mount();
    expect(document.querySelector('.ws-vyai')).toBeNull();
  });

  it('stays hidden when the first load fails', async () => {
    serviceApi.mockRejectedValue(new Error('boom'));
    await mount();
    expect(document.querySelector('.ws-vyai')).toBeNull();
  });

  it('not linked: only the sentence and the way to the page', async () => {
    answerViews(view({ linked: false }), view({ linked: false }));
    await mount();
    expect(screen.getByText(/Veyra LLM API is not enabled yet/)).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Top up' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Details' })).toBeTruthy();
    expect(cell('balance')).toBeNull();
  });

  it('linked: the balance, today and 30 days, with the calls line and no bonus line for 0', async () => {
    answerViews(
      view({ usage: { summary: { requests: 3, prompt_tokens: 200, completion_tokens: 0, charge: 0.4 } } }),
      view({ bonusYuan: 0 }),
    );
    await mount();
    expect(shown('balance')).toBe('Wallet balance¥88.50');
    expect(shown('today')).toBe('LLM spend today¥0.40200 tokens · 3 calls');
    expect(shown('month')).toBe('Spend, last 30 days¥2.501.5k tokens · 12 calls');
    expect(cell('today').textContent).toBe('LLM spend today¥0.40200 tokens · 3 calls · View details');
    expect(cell('today').title).toBe('Counted by local calendar day (from 00:00)');
  });

  it('asks for today and 30 days ending at the same moment, and shows a credit', async () => {
    answerViews(view(), view({ bonusYuan: 5 }));
    await mount();
    const queries = serviceApi.mock.calls.map((c) => c[2]!);
    expect(queries).toHaveLength(2);
    expect(queries[0].to).toBe(queries[1].to);
    expect(queries[0].from).not.toBe(queries[1].from);
    expect(shown('balance')).toBe('Wallet balance¥88.50incl. credit ¥5.00');
  });

  it('shows one notice: paused nodes over a low balance; a failed wallet shows none and no error', async () => {
    answerViews(view(), view());
    walletApi.mockResolvedValue(billing({ suspendedNodes: 2, warningTier: 7 }));
    await mount();
    expect(screen.getAllByRole('status').map((s) => s.textContent)).toEqual([
      'Balance too low — 2 nodes paused. They resume automatically after top-up, oldest node first.',
    ]);
    cleanup();
    walletApi.mockRejectedValue(new Error('wallet down'));
    await mount();
    expect(screen.queryAllByRole('status')).toHaveLength(0);
    expect(document.querySelector('.ws-vyai-err')).toBeNull();
    expect(cell('balance')).toBeTruthy();
  });

  it('a later load that fails keeps the figures and adds the error; coming back online loads again', async () => {
    answerViews(view(), view());
    await mount();
    serviceApi.mockRejectedValue(Object.assign(new Error('x'), { code: 'forbidden' }));
    await act(async () => {
      window.dispatchEvent(new Event('online'));
    });
    await settle();
    expect(document.querySelector('.ws-vyai-err')?.textContent).toBe('System administrator permission required');
    expect(shown('balance')).toBe('Wallet balance¥88.50');
  });

  it('the balance detail needs no request and lists the top-ups', async () => {
    answerViews(view(), view({ recharges: { total: 80, items: [{ id: 'r1', amount: 30, balance_after: 88.5, created_at: 'then', provider: 'wechat', channel: 'wechat', note: 'gift' }] } }));
    await mount();
    const before = serviceApi.mock.calls.length;
    fireEvent.click(cell('balance'));
    await settle();
    expect(serviceApi.mock.calls.length).toBe(before);
    const dialog = screen.getByRole('dialog');
    expect(dialog.querySelector('.vyai-recharge')?.textContent).toBe('¥30.00then · WeChat Pay · giftBalance ¥88.50');
    expect(dialog.textContent).toContain('Total topped up ¥80.00');
  });

  it('a late answer for a detail no longer open is dropped; until its own answer a detail shows the card\'s totals', async () => {
    answerViews(view(), view());
    await mount();
    const pending: Array<{ groupBy?: string; answer: (v: ApiServiceView) => void }> = [];
    serviceApi.mockImplementation((_b, _t, q = {}) => new Promise((r) => pending.push({ groupBy: q.groupBy, answer: r as (v: ApiServiceView) => void })));
    fireEvent.click(cell('today'));
    await settle();
    expect(screen.getByRole('dialog').textContent).toContain('Loading…');
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    fireEvent.click(cell('month'));
    await settle();
    expect(pending.map((p) => p.groupBy)).toEqual(['model', 'day']);
    // The 30-day view answers without a summary: the card's own 30-day totals stay.
    pending[1].answer(view({ usage: { items: [{ day: '2026-12-01', requests: 2, charge: 0.5 }, { day: '2026-12-03', requests: 1, charge: 0.1 }] } }));
    pending[0].answer(view({ usage: { items: [{ model: 'late-model', requests: 9, charge: 9 }] } }));
    await settle();
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).not.toContain('late-model');
    expect(dialog.querySelector('.vyai-figure')?.textContent).toBe('Spend, last 30 days¥2.5012 calls · 1.5k tokens');
    expect([...dialog.querySelectorAll('.vyai-name')].map((n) => n.textContent)).toEqual(['2026-12-03', '2026-12-01']);
  });

  it('a failed detail shows the error over the fallback totals and no rows', async () => {
    answerViews(view(), view());
    await mount();
    serviceApi.mockRejectedValue(Object.assign(new Error('x'), { code: 'forbidden' }));
    fireEvent.click(cell('today'));
    await settle();
    const dialog = screen.getByRole('dialog');
    expect(dialog.querySelector('.vyai-detail-err')?.textContent).toBe('System administrator permission required');
    expect(dialog.textContent).toContain('No calls in this period');
  });

  it('the top-up opens without an amount; closing reloads nothing, finishing reloads the card', async () => {
    answerViews(view(), view());
    await mount();
    const loads = serviceApi.mock.calls.length;
    fireEvent.click(screen.getByRole('button', { name: 'Top up' }));
    expect(screen.getByTestId('topup').dataset.amount).toBe('');
    fireEvent.click(screen.getByText('fake close'));
    await settle();
    expect(screen.queryByTestId('topup')).toBeNull();
    expect(serviceApi.mock.calls.length).toBe(loads);
    answerViews(view(), view({ balance: { available: 118.5 } }));
    fireEvent.click(screen.getByRole('button', { name: 'Top up' }));
    fireEvent.click(screen.getByText('fake done'));
    await settle();
    expect(screen.queryByTestId('topup')).toBeNull();
    expect(serviceApi.mock.calls.length).toBe(loads + 2);
    expect(shown('balance')).toBe('Wallet balance¥118.50');
  });
});
