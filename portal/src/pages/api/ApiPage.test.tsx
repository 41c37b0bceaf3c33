import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../i18n';
import { AppBarProvider, useAppBar } from '../../context/layout/AppBarProvider';
import { getApiService, getWallet, requestApiAccess } from '../../lib/hub/billingApi';
import { saveHubSession } from '../../lib/hub/session';
import type { Wallet } from '../../lib/hub/wallet';
import type { TopupDialogProps } from '../topup/TopupDialog';
import { ApiPage } from './ApiPage';
import type { ApiServiceView } from './apiService';
import { readTopupArrival, settingsApiAddress } from './topupArrival';

// The API page on a fake Hub client: arriving under /topup, the account's states, the usage grouping, the
// top-up history, the access request, and loads that fail part way.

vi.mock('../../lib/hub/billingApi', () => ({ getApiService: vi.fn(), getWallet: vi.fn(), requestApiAccess: vi.fn() }));
vi.mock('../topup/TopupDialog', () => ({
  TopupDialog: ({ onClose, onDone, initialAmount }: TopupDialogProps) => (
    <div data-testid="topup" data-amount={initialAmount ?? ''}>
      <button onClick={onClose}>fake close</button>
      <button onClick={onDone}>fake done</button>
    </div>
  ),
}));
vi.mock('../nodeBilling/NodeBillingCard', () => ({ NodeBillingCard: () => <div data-testid="node-billing" /> }));
const serviceApi = vi.mocked(getApiService);
const walletApi = vi.mocked(getWallet);
const requestApi = vi.mocked(requestApiAccess);

const WALLET = { nodeBilling: {} } as Wallet;
const linkedView = (over: Partial<ApiServiceView> = {}): ApiServiceView => ({
  linked: true,
  gatewayConfigured: true,
  balance: { available: 150.1, reserved: 2, ledger_balance: 152.1 },
  bonusYuan: 0,
  usage: {
    summary: { requests: 30, prompt_tokens: 12000, completion_tokens: 3000, charge: 4.5 },
    items: [
      { day: '2026-12-01', model: 'small', requests: 10, prompt_tokens: 1000, completion_tokens: 200, charge: 0.5 },
      { day: '2026-12-03', model: 'large', requests: 20, prompt_tokens: 11000, completion_tokens: 2800, charge: 4 },
    ],
    group_by: 'day',
  },
  nodes: { activeTotal: 2, total: 3 },
  recharges: { total: 50, items: [{ id: 'r1', amount: 50, balance_after: 150.1, created_at: '2026-12-02T08:00:00Z', provider: 'vypay', channel: 'alipay' }] },
  ...over,
});
const unlinkedView = (request?: ApiServiceView['request']): ApiServiceView => ({ linked: false, gatewayConfigured: true, ...(request ? { request } : {}) });

const settle = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });

/** Answers the 30-day view (by the query's grouping) and today's view (no grouping). */
function answer(month: (groupBy?: string) => ApiServiceView, today: ApiServiceView = linkedView({ usage: { summary: { requests: 3, charge: 0.3 } } })) {
  serviceApi.mockImplementation(async (_b, _t, q = {}) => (q.groupBy ? month(q.groupBy) : today));
}

async function mount(embedded?: boolean) {
  render(
    <I18nProvider>
      <ApiPage embedded={embedded} />
    </I18nProvider>,
  );
  await settle();
}

beforeEach(() => {
  localStorage.clear();
  saveHubSession('http://hub.test', 'tok');
  window.history.replaceState(null, '', '/settings/api');
  serviceApi.mockReset();
  walletApi.mockReset().mockResolvedValue(WALLET);
  requestApi.mockReset().mockResolvedValue(null);
});
afterEach(cleanup);

describe('readTopupArrival', () => {
  const at = (pathname: string, search = '', hash = '') => ({ pathname, search, hash });
  it.each<[string, ReturnType<typeof at>, 'path' | 'hash', ReturnType<typeof readTopupArrival>]>([
    ['an amount', at('/topup', '?amount=30'), 'path', { amount: '30' }],
    ['a trailing slash', at('/topup/', '?amount=30'), 'path', { amount: '30' }],
    ['below zero', at('/topup', '?amount=-5'), 'path', {}],
    ['not a number', at('/topup', '?amount=abc'), 'path', {}],
    ['no amount', at('/topup'), 'path', {}],
    ['the amount text as given', at('/topup', '?amount=12.50'), 'path', { amount: '12.50' }],
    ['another page', at('/settings/api', '?amount=30'), 'path', null],
    ['the desktop: the route in the hash', at('/index.html', '', '#/topup?amount=30'), 'hash', { amount: '30' }],
    ['the desktop, another route', at('/index.html', '?amount=30', '#/workspace'), 'hash', null],
    ['the desktop ignores the path', at('/topup', '?amount=30', '#/'), 'hash', null],
  ])('%s', (_name, address, mode, arrival) => {
    expect(readTopupArrival(address, mode)).toEqual(arrival);
  });

  it.each<[string, 'path' | 'hash', string]>([
    ['http://app.test/topup?amount=30', 'path', 'http://app.test/settings/api'],
    ['file:///opt/app/index.html#/topup?amount=30', 'hash', 'file:///opt/app/index.html#/settings/api'],
  ])('%s becomes %s', (href, mode, next) => {
    expect(settingsApiAddress(href, mode)).toBe(next);
  });
});

describe('ApiPage', () => {
  it('under /topup with an amount: the address becomes the settings tab and the dialog opens with it after the load', async () => {
    window.history.replaceState(null, '', '/topup?amount=30');
    let release: (v: ApiServiceView) => void = () => {};
    serviceApi.mockReturnValueOnce(new Promise((r) => (release = r)));
    serviceApi.mockResolvedValue(linkedView());
    await mount();
    expect(window.location.pathname + window.location.search).toBe('/settings/api');
    expect(screen.queryByTestId('topup')).toBeNull();
    release(linkedView());
    await settle();
    expect(screen.getByTestId('topup').dataset.amount).toBe('30');
    // Finishing the top-up closes the dialog and loads again; later openings keep the amount.
    const loads = serviceApi.mock.calls.length;
    fireEvent.click(screen.getByText('fake done'));
    await settle();
    expect(screen.queryByTestId('topup')).toBeNull();
    expect(serviceApi.mock.calls.length).toBe(loads + 2);
    fireEvent.click(screen.getByRole('button', { name: 'Top up' }));
    expect(screen.getByTestId('topup').dataset.amount).toBe('30');
    fireEvent.click(screen.getByText('fake close'));
    await settle();
    expect(serviceApi.mock.calls.length).toBe(loads + 2);
  });

  it('opens the dialog under /topup for an account that is not open yet, without an amount for a bad one', async () => {
    window.history.replaceState(null, '', '/topup/?amount=abc');
    answer(() => unlinkedView());
    await mount();
    expect(screen.getByTestId('topup').dataset.amount).toBe('');
    expect(screen.queryByRole('button', { name: 'Top up' })).toBeNull();
  });

  it('a linked account: tiles, usage by day then by model, node billing, history with the balance before', async () => {
    answer(() => linkedView());
    await mount();
    expect(document.querySelector('.api-tag.ok')).toBeTruthy();
    const tiles = [...document.querySelectorAll('.api-stat-value')].map((v) => v.textContent);
    expect(tiles).toEqual(['¥150.10', '¥0.30', '¥4.50', '2 / 3']);
    expect(serviceApi.mock.calls[0][2]?.groupBy).toBe('day');
    const names = () => [...document.querySelectorAll('.api-usage-table tbody tr td:first-child')].map((c) => c.textContent);
    expect(names()).toEqual(['2026-12-03', '2026-12-01']);
    answer((g) => linkedView({ usage: { ...linkedView().usage, group_by: g, items: [{ model: 'cheap', charge: 0.1 }, { model: 'dear', charge: 9 }, { charge: 1 }] } }));
    fireEvent.click(screen.getByRole('button', { name: 'By model' }));
    await settle();
    expect(serviceApi.mock.calls.at(-2)?.[2]?.groupBy).toBe('model');
    expect(names()).toEqual(['dear', '—', 'cheap']);
    expect(screen.getByTestId('node-billing')).toBeTruthy();
    const history = [...document.querySelectorAll('[data-recharge="r1"] td')].map((c) => c.textContent);
    expect(history.slice(1)).toEqual(['¥50.00', '¥100.10', '¥150.10', 'vypay (Alipay)', '—']);
  });

  it('a linked account without a gateway still shows its tiles, with the notice', async () => {
    answer(() => linkedView({ gatewayConfigured: false, provisionError: 'quota' }));
    await mount();
    expect(document.querySelectorAll('.api-stat')).toHaveLength(4);
    expect(screen.getByText(/The backend is not connected to Veyra LLM API yet/)).toBeTruthy();
    expect(screen.getByText(/did not finish\. Refresh to retry, or contact support\.: quota$/)).toBeTruthy();
  });

  it('a failed wallet fails the load: the error with a retry, no view kept; the retry loads again', async () => {
    answer(() => linkedView());
    walletApi.mockRejectedValueOnce(Object.assign(new Error('x'), { code: 'forbidden' }));
    await mount();
    expect(screen.getByRole('alert').textContent).toContain('System administrator permission required');
    expect(document.querySelector('.api-tag.pending')).toBeTruthy();
    expect(document.querySelector('.api-stats')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(document.querySelector('.api-stats')).toBeTruthy();
  });

  it('a failed today request keeps the new view and wallet and the previous today figures', async () => {
    answer(() => linkedView());
    await mount();
    serviceApi.mockImplementation(async (_b, _t, q = {}) => {
      if (q.groupBy) return linkedView({ balance: { available: 9 } });
      throw Object.assign(new Error('x'), { code: 'forbidden' });
    });
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    await settle();
    expect(screen.getByRole('alert')).toBeTruthy();
    const tiles = [...document.querySelectorAll('.api-stat-value')].map((v) => v.textContent);
    expect(tiles.slice(0, 2)).toEqual(['¥9.00', '¥0.30']);
  });

  it('the access request: five characters after trimming, only the filled fields sent, then the pending card', async () => {
    answer(() => unlinkedView({ status: 'rejected', at: '2026-12-01T00:00:00Z' }));
    await mount();
    expect(screen.getByText(/The previous request was declined/)).toBeTruthy();
    const submit = () => document.querySelector('.api-submit') as HTMLButtonElement;
    fireEvent.change(document.querySelector('textarea[name="purpose"]')!, { target: { value: '  abcd  ' } });
    expect(submit().disabled).toBe(true);
    fireEvent.change(document.querySelector('textarea[name="purpose"]')!, { target: { value: '  abcde ' } });
    fireEvent.change(document.querySelector('input[name="monthlyVolume"]')!, { target: { value: '   ' } });
    expect(submit().disabled).toBe(false);
    // The reload after submitting does not bring the request yet: the time shows as "—".
    answer(() => unlinkedView());
    fireEvent.click(submit());
    await settle();
    expect(requestApi).toHaveBeenCalledWith('http://hub.test', 'tok', { purpose: 'abcde' });
    expect(screen.getByText('Request submitted')).toBeTruthy();
    expect(document.querySelector('.api-pending .muted')?.textContent).toMatch(/—$/);
  });

  it('a failed access request keeps the texts and shows the error', async () => {
    answer(() => unlinkedView());
    requestApi.mockRejectedValue(Object.assign(new Error('x'), { code: 'forbidden' }));
    await mount();
    fireEvent.change(document.querySelector('textarea[name="purpose"]')!, { target: { value: 'batch translation' } });
    fireEvent.click(document.querySelector('.api-submit')!);
    await settle();
    expect(screen.getByText('System administrator permission required')).toBeTruthy();
    expect((document.querySelector('textarea[name="purpose"]') as HTMLTextAreaElement).value).toBe('batch translation');
  });

  it.each([false, true])('publishes the app bar titled for the page only on its own (embedded: %s)', async (embedded) => {
    answer(() => linkedView());
    let bar: ReturnType<typeof useAppBar>['config'] = null;
    function Probe() {
      bar = useAppBar().config;
      return null;
    }
    render(
      <I18nProvider>
        <AppBarProvider>
          <ApiPage embedded={embedded} />
          <Probe />
        </AppBarProvider>
      </I18nProvider>,
    );
    await settle();
    expect(bar === null).toBe(embedded);
    if (!embedded) {
      expect(bar!.title).toBe('Veyra LLM');
      bar!.back?.();
      expect(window.location.pathname).toBe('/workspace');
    }
  });

  it('a pending request shows the pending card with its time', async () => {
    answer(() => unlinkedView({ status: 'pending', at: 'when-sent' }));
    await mount();
    expect(screen.getByText('Request submitted')).toBeTruthy();
    expect(screen.getByText('when-sent')).toBeTruthy();
    expect(document.querySelector('textarea')).toBeNull();
  });
});
