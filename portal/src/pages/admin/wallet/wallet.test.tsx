import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../../i18n';
import { adminAdjustWallet, adminGetUserWallet, adminRefundUser } from '../../../lib/hub/adminApi';
import { saveHubSession, setHubToken } from '../../../lib/hub/session';
import { AdminRefundForm } from './AdminRefundForm';
import { UserWalletPanel } from './UserWalletPanel';
import { WalletSourceBadge } from './WalletSourceBadge';
import type { AdminUserWallet, WalletUsageItem } from './walletModel';

vi.mock('../../../lib/hub/adminApi', () => ({ adminGetUserWallet: vi.fn(), adminAdjustWallet: vi.fn(), adminRefundUser: vi.fn() }));
const walletApi = vi.mocked(adminGetUserWallet);
const adjustApi = vi.mocked(adminAdjustWallet);
const refundApi = vi.mocked(adminRefundUser);

const item = (day: string, model: string, chargeCents: number): WalletUsageItem => ({
  day,
  model,
  requests: 3,
  promptTokens: 12_000,
  completionTokens: 999,
  chargeCents,
});
const wallet = (over: Partial<AdminUserWallet> = {}): AdminUserWallet => ({
  linked: true,
  balanceCents: 8750,
  reservedCents: 120,
  usage: {
    groupBy: 'day',
    items: [item('2026-01-01', 'a', 5), item('2026-01-03', 'b', 1), item('2026-01-02', 'c', 9)],
    summary: { chargeCents: 15 },
    from: '2026-01-01',
    to: '2026-01-31',
  },
  entries: [
    { id: 'e1', source: 'admin', deltaCents: 1250, balanceAfterCents: 8750, adminName: 'Root', provider: null, note: 'goodwill', createdAt: '' },
    { id: 'e2', source: 'bonus', deltaCents: 500, balanceAfterCents: 7500, adminName: 'Root', provider: 'wechat', note: null, createdAt: '' },
  ],
  ...over,
});

const flush = () => act(async () => {});
const mount = async (ui: ReactElement) => {
  const view = render(<I18nProvider>{ui}</I18nProvider>);
  await flush();
  return view;
};
const card = (title: string) => screen.getByText(title).closest('.card') as HTMLElement;
const kv = (label: string) => screen.queryByText(label)?.closest('.admin-kv')?.lastElementChild?.textContent ?? null;
const firstColumn = (title: string) => [...card(title).querySelectorAll('tbody tr')].map((tr) => tr.firstElementChild?.textContent);

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('vyagent.portal.lang', 'en');
  saveHubSession('http://hub.test', 'tok');
  walletApi.mockReset().mockResolvedValue(wallet());
  adjustApi.mockReset();
  refundApi.mockReset();
});
afterEach(() => {
  cleanup();
  setHubToken(null);
});

describe('WalletSourceBadge', () => {
  it.each([
    ['admin', 'Admin top-up', 'badge badge-warn'],
    ['user', 'Self top-up', 'badge badge-ok'],
    ['bonus', 'Signup bonus', 'badge'],
    ['refund', 'Other', 'badge'],
    ['toString', 'Other', 'badge'],
  ])('%s → %s', async (source, text, className) => {
    await mount(<WalletSourceBadge source={source} />);
    expect(screen.getByText(text).className).toBe(className);
  });
});

describe('UserWalletPanel', () => {
  it('shows balance, reserved, spend and period, the spending by day latest first, and the top-up records', async () => {
    await mount(<UserWalletPanel userId="u_bob" onChanged={() => {}} />);
    expect(walletApi).toHaveBeenCalledWith('http://hub.test', 'tok', 'u_bob');
    expect([kv('Available balance'), kv('Reserved'), kv('Total spend'), kv('Period')]).toEqual(['¥87.50', '¥1.20', '¥0.15', '2026-01-01 ~ 2026-01-31']);
    expect(within(card('Spending records')).getByText('Day')).toBeTruthy();
    expect(firstColumn('Spending records')).toEqual(['2026-01-03', '2026-01-02', '2026-01-01']);
    expect(within(card('Spending records')).getAllByText('12.0K / 999')).toHaveLength(3);
    const rows = [...card('Top-up records').querySelectorAll('tbody tr')].map((tr) => [...tr.children].map((td) => td.textContent));
    expect(rows.map((r) => r.slice(0, 6))).toEqual([
      ['Admin top-up', '¥12.50', '¥87.50', 'Root', '—', 'goodwill'],
      ['Signup bonus', '¥5.00', '¥75.00', '—', 'WeChat Pay', '—'],
    ]);
  });

  it('per model heads the table Model and orders it by charge, highest first', async () => {
    const w = wallet();
    walletApi.mockResolvedValue({ ...w, usage: { ...w.usage!, groupBy: 'model' } });
    await mount(<UserWalletPanel userId="u_bob" onChanged={() => {}} />);
    expect(within(card('Spending records')).getByText('Model')).toBeTruthy();
    expect(firstColumn('Spending records')).toEqual(['c', 'a', 'b']);
  });

  it('shows — for an unknown balance and without usage, and hides the zero reserve and the period', async () => {
    walletApi.mockResolvedValue(wallet({ balanceCents: null, reservedCents: 0, usage: undefined }));
    await mount(<UserWalletPanel userId="u_bob" onChanged={() => {}} />);
    expect([kv('Available balance'), kv('Reserved'), kv('Total spend'), kv('Period')]).toEqual(['—', null, '—', null]);
  });

  it('an account without the LLM API account offers the top-up but no spending or top-up cards', async () => {
    walletApi.mockResolvedValue(wallet({ linked: false }));
    await mount(<UserWalletPanel userId="u_bob" onChanged={() => {}} />);
    expect(screen.getByText('This account has not opened the LLM API account yet')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Top up for user' })).toBeTruthy();
    expect(screen.queryByText('Spending records')).toBeNull();
    expect(screen.queryByText('Top-up records')).toBeNull();
  });

  it('shows what a partial answer holds, and "—" where an amount is missing or of the wrong kind', async () => {
    walletApi.mockResolvedValue({
      linked: true,
      balanceCents: 500,
      usage: { groupBy: 'day', items: 'none', summary: null },
      entries: [{ id: 'e1', source: 'admin', deltaCents: 'abc', balanceAfterCents: 500, adminName: 'Root' }, null, 7],
    });
    await mount(<UserWalletPanel userId="u_bob" onChanged={() => {}} />);
    expect([kv('Available balance'), kv('Total spend')]).toEqual(['¥5.00', '—']);
    expect(within(card('Spending records')).getByText('No data')).toBeTruthy();
    const rows = [...card('Top-up records').querySelectorAll('tbody tr')].map((tr) => [...tr.children].slice(0, 4).map((td) => td.textContent));
    expect(rows).toEqual([['Admin top-up', '—', '¥5.00', 'Root']]);
  });

  it.each([
    ['no wallet at all', null],
    ['a text', 'maintenance'],
    ['a wallet that does not say whether it is linked', { balanceCents: 100, entries: [] }],
  ])('an answer that is %s gives a readable error, and a reload that gets one keeps the wallet shown', async (_name, bad) => {
    walletApi.mockResolvedValueOnce(bad).mockResolvedValueOnce(wallet()).mockResolvedValueOnce(bad);
    await mount(<UserWalletPanel userId="u_bob" onChanged={() => {}} />);
    expect(screen.getByText("The Hub's answer is incomplete and cannot be shown")).toBeTruthy();
    expect(kv('Available balance')).toBeNull();

    // A top-up loads the wallet again: the good answer shows, and a bad one after it takes nothing away.
    for (const _ of [1, 2]) {
      adjustApi.mockResolvedValue(null);
      fireEvent.click(screen.getByRole('button', { name: 'Top up for user' }));
      fireEvent.change(within(screen.getByRole('dialog')).getByLabelText('Amount (CNY)'), { target: { value: '1' } });
      fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Confirm top-up' }));
      await flush();
      expect(kv('Available balance')).toBe('¥87.50');
    }
    expect(screen.getByText("The Hub's answer is incomplete and cannot be shown")).toBeTruthy();
  });

  it('never shows the wallet of an account the view has already left', async () => {
    let answerOld!: (w: AdminUserWallet) => void;
    walletApi.mockReturnValueOnce(new Promise((r) => (answerOld = r))).mockResolvedValueOnce(wallet({ balanceCents: 100 }));
    const view = await mount(<UserWalletPanel userId="u_a" onChanged={() => {}} />);
    view.rerender(
      <I18nProvider>
        <UserWalletPanel userId="u_b" onChanged={() => {}} />
      </I18nProvider>,
    );
    await flush();
    await act(async () => answerOld(wallet({ balanceCents: 999_999 })));
    expect(kv('Available balance')).toBe('¥1.00');
  });
});

describe('AdminTopupDialog', () => {
  const openDialog = async (onChanged = () => {}) => {
    await mount(<UserWalletPanel userId="u/b ob" onChanged={onChanged} />);
    fireEvent.click(screen.getByRole('button', { name: 'Top up for user' }));
    const dialog = screen.getByRole('dialog');
    const amount = within(dialog).getByLabelText('Amount (CNY)') as HTMLInputElement;
    const confirm = within(dialog).getByRole('button', { name: 'Confirm top-up' }) as HTMLButtonElement;
    return { dialog, amount, confirm };
  };

  it.each([
    ['', true],
    ['0', true],
    ['-1', true],
    ['0.001', false],
  ])('amount %j keeps confirm disabled: %s', async (typed, disabled) => {
    const { amount, confirm } = await openDialog();
    fireEvent.change(amount, { target: { value: typed } });
    expect(confirm.disabled).toBe(disabled);
  });

  it('sends yuan as typed with the trimmed reason, then closes, loads the wallet again and tells the view', async () => {
    adjustApi.mockResolvedValue(null);
    const onChanged = vi.fn();
    const { dialog, amount, confirm } = await openDialog(onChanged);
    fireEvent.change(amount, { target: { value: '12.5' } });
    fireEvent.change(within(dialog).getByLabelText(/Reason/), { target: { value: '  goodwill  ' } });
    fireEvent.click(confirm);
    await flush();
    expect(adjustApi).toHaveBeenCalledWith('http://hub.test', 'tok', 'u/b ob', { amountYuan: 12.5, note: 'goodwill' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(walletApi).toHaveBeenCalledTimes(2);
    expect(onChanged).toHaveBeenCalledTimes(1);
  });

  it('a refused top-up shows the error and keeps the dialog and its input', async () => {
    adjustApi.mockRejectedValue(Object.assign(new Error('x'), { code: 'forbidden' }));
    const onChanged = vi.fn();
    const { dialog, amount, confirm } = await openDialog(onChanged);
    fireEvent.change(amount, { target: { value: '3' } });
    fireEvent.click(confirm);
    await flush();
    expect(within(dialog).getByRole('alert').textContent).toBe('System administrator permission required');
    expect(amount.value).toBe('3');
    expect(onChanged).not.toHaveBeenCalled();
  });
});

describe('AdminRefundForm', () => {
  const fill = (values: Partial<Record<'user' | 'amount' | 'order' | 'reason', string>>) => {
    const labels = { user: 'User ID', amount: 'Amount (CNY)', order: 'Order ID (optional)', reason: 'Reason (required)' };
    for (const [k, v] of Object.entries(values)) fireEvent.change(screen.getByLabelText(labels[k as keyof typeof labels]), { target: { value: v } });
  };
  const refundButton = () => screen.getByRole('button', { name: 'Refund' }) as HTMLButtonElement;

  it.each([
    [{ user: ' ', amount: '5', reason: 'x' }],
    [{ user: 'u1', amount: '', reason: 'x' }],
    [{ user: 'u1', amount: '0', reason: 'x' }],
    [{ user: 'u1', amount: '-2', reason: 'x' }],
    [{ user: 'u1', amount: '5', reason: '   ' }],
  ])('will not refund %j', async (values) => {
    await mount(<AdminRefundForm />);
    fill(values);
    expect(refundButton().disabled).toBe(true);
  });

  it('sends no order id when none is typed and shows only the amount when the Hub gives no balance', async () => {
    refundApi.mockResolvedValue({ amountCents: 1250 });
    await mount(<AdminRefundForm />);
    fill({ user: ' u_bob ', amount: '12.5', reason: ' double charge ' });
    fireEvent.click(refundButton());
    await flush();
    expect(refundApi).toHaveBeenCalledWith('http://hub.test', 'tok', 'u_bob', { amountYuan: 12.5, reason: 'double charge' });
    expect(screen.getByRole('status').textContent).toBe('Refund processed ¥12.50');
  });

  it('with an order id and a balance: shows both, clears amount, order and reason, and keeps the user id', async () => {
    refundApi.mockResolvedValue({ amountCents: 1250, balanceCents: 8750 });
    await mount(<AdminRefundForm />);
    fill({ user: 'u_bob', amount: '12.5', order: ' ord_1 ', reason: 'refund' });
    fireEvent.click(refundButton());
    await flush();
    expect(refundApi.mock.calls[0][3]).toEqual({ amountYuan: 12.5, reason: 'refund', orderId: 'ord_1' });
    expect(screen.getByRole('status').textContent).toBe('Refund processed ¥12.50 · Balance ¥87.50');
    const value = (label: string) => (screen.getByLabelText(label) as HTMLInputElement).value;
    expect([value('User ID'), value('Amount (CNY)'), value('Order ID (optional)'), value('Reason (required)')]).toEqual(['u_bob', '', '', '']);
  });

  // Accepted by the Hub, the refund is done: a reply without a readable amount must neither print "¥NaN"
  // nor leave the form filled in for a second refund.
  it.each([[{}], [null], [{ amountCents: 'twelve', balanceCents: 8750 }]])('an accepted refund answered with %j says the Hub gave no amount', async (answer) => {
    refundApi.mockResolvedValue(answer as never);
    await mount(<AdminRefundForm />);
    fill({ user: 'u_bob', amount: '12.5', reason: 'refund' });
    fireEvent.click(refundButton());
    await flush();
    const balance = answer && 'balanceCents' in answer ? ' · Balance ¥87.50' : '';
    expect(screen.getByRole('status').textContent).toBe("Refund processed · The Hub did not confirm the amount: check the account's records" + balance);
    expect(screen.queryByRole('alert')).toBeNull();
    expect((screen.getByLabelText('Amount (CNY)') as HTMLInputElement).value).toBe('');
  });

  it('a refused refund shows the Hub message and keeps the fields', async () => {
    refundApi.mockRejectedValue(Object.assign(new Error('余额不足以退款'), { code: 'insufficient_refund' }));
    await mount(<AdminRefundForm />);
    fill({ user: 'u_bob', amount: '99', reason: 'r' });
    fireEvent.click(refundButton());
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('余额不足以退款');
    expect((screen.getByLabelText('Amount (CNY)') as HTMLInputElement).value).toBe('99');
  });
});
