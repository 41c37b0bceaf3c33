import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../i18n';
import { listBillingChannels, syncOrder, topupApiService } from '../../lib/hub/billingApi';
import { clearHubSession, saveHubSession } from '../../lib/hub/session';
import type { BillingChannel } from '../../lib/hub/types';
import { goToPaymentPage } from './paymentPage';
import { ORDER_POLL_MS, TopupDialog, type TopupDialogProps } from './TopupDialog';

// The top-up dialog on a fake Hub client: the form's rules, the order's three kinds of answer, and the
// polling of a shown order under fake timers (paid answers racing a close, twice, or while slow).

vi.mock('../../lib/hub/billingApi', () => ({ listBillingChannels: vi.fn(), topupApiService: vi.fn(), syncOrder: vi.fn() }));
vi.mock('qrcode', () => ({ default: { toDataURL: vi.fn(async (text: string) => 'data:image/png;base64,' + btoa(text)) } }));
vi.mock('./paymentPage', () => ({ goToPaymentPage: vi.fn() }));
const channelsApi = vi.mocked(listBillingChannels);
const topupApi = vi.mocked(topupApiService);
const syncApi = vi.mocked(syncOrder);
const leave = vi.mocked(goToPaymentPage);

const ch = (name: string, configured = true, aggregate = false): BillingChannel => ({ name, configured, aggregate });

const settle = () =>
  act(async () => {
    for (let i = 0; i < 8; i++) await Promise.resolve();
  });

function mount(props: Partial<TopupDialogProps> = {}) {
  const onClose = vi.fn();
  const onDone = vi.fn();
  const view = render(
    <I18nProvider>
      <TopupDialog onClose={onClose} onDone={onDone} {...props} />
    </I18nProvider>,
  );
  return { onClose, onDone, view };
}

const amountField = () => screen.getByLabelText('Amount (CNY)') as HTMLInputElement;
const payButton = () => document.querySelector('.topup-pay') as HTMLButtonElement;
const radios = () => screen.queryAllByRole('radio').map((r) => r.querySelector('.topup-option-text')?.textContent + (r.getAttribute('aria-checked') === 'true' ? '*' : ''));
const typeAmount = (text: string) => fireEvent.change(amountField(), { target: { value: text } });

async function showOrder(props: Partial<TopupDialogProps> = {}) {
  topupApi.mockResolvedValue({ qrContent: 'vypay://order/o1', order: { id: 'o1' } });
  const mounted = mount(props);
  await settle();
  fireEvent.click(payButton());
  await settle();
  expect(screen.getByAltText('QR')).toBeTruthy();
  return mounted;
}

beforeEach(() => {
  localStorage.clear();
  saveHubSession('http://hub.test', 'tok');
  channelsApi.mockReset().mockResolvedValue([ch('wechat'), ch('alipay')]);
  topupApi.mockReset();
  syncApi.mockReset().mockResolvedValue({ paid: false });
  leave.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('TopupDialog form', () => {
  it.each<[string | undefined, string, boolean]>([
    [undefined, '50', true],
    ['   ', '50', true],
    [' 12 ', '12', false],
    ['50.0', '50.0', false],
  ])('starts from %j as %s (the ¥50 preset marked: %s)', async (initial, shown, marked) => {
    mount(initial === undefined ? {} : { initialAmount: initial });
    await settle();
    expect(amountField().value).toBe(shown);
    expect(screen.getByRole('button', { name: '¥50' }).classList.contains('on')).toBe(marked);
  });

  it.each<[string, string, boolean]>([
    ['0', 'Pay', false],
    ['-5', 'Pay', false],
    ['', 'Pay', false],
    ['100000.01', 'Pay', false],
    ['0.001', 'Pay', false],
    ['12.345', 'Pay', false],
    ['100000', 'Pay ¥100000.00', true],
    ['0.5', 'Pay ¥0.50', true],
  ])('an amount of %j: the button reads %j, enabled %s', async (text, label, enabled) => {
    mount();
    await settle();
    typeAmount(text);
    expect(payButton().textContent).toBe(label);
    expect(payButton().disabled).toBe(!enabled);
  });

  it('a preset fills the field and marks itself', async () => {
    mount();
    await settle();
    fireEvent.click(screen.getByRole('button', { name: '¥1000' }));
    expect(amountField().value).toBe('1000');
    expect(document.querySelectorAll('.topup-preset.on')).toHaveLength(1);
    expect(payButton().textContent).toBe('Pay ¥1000.00');
  });

  it('a failed channel list says so, an empty one says there is none; both keep paying off', async () => {
    channelsApi.mockRejectedValueOnce(new Error('boom'));
    mount();
    await settle();
    expect(screen.getByText(/Failed to load payment channels/)).toBeTruthy();
    expect(screen.queryByText(/No payment channel is available/)).toBeNull();
    expect(payButton().disabled).toBe(true);
    cleanup();
    channelsApi.mockResolvedValueOnce([ch('wechat', false)]);
    mount();
    await settle();
    expect(screen.getByText(/No payment channel is available/)).toBeTruthy();
    expect(payButton().disabled).toBe(true);
  });

  it('asks for nothing without a token', async () => {
    clearHubSession();
    mount();
    await settle();
    expect(channelsApi).not.toHaveBeenCalled();
    expect(screen.getByText(/No payment channel is available/)).toBeTruthy();
  });

  it('the first option is selected and the user may pick another; the order carries it', async () => {
    channelsApi.mockResolvedValue([ch('vypay', true, true), ch('wechat')]);
    topupApi.mockResolvedValue({ qrContent: 'x', order: { id: 'o9' } });
    mount({ initialAmount: '30' });
    await settle();
    expect(radios()).toEqual(['WeChat / Alipay (one code)*', 'WeChat Pay', 'Alipay']);
    fireEvent.click(screen.getByRole('radio', { name: 'Alipay' }));
    expect(radios()).toEqual(['WeChat / Alipay (one code)', 'WeChat Pay', 'Alipay*']);
    fireEvent.click(payButton());
    await settle();
    expect(topupApi).toHaveBeenCalledWith('http://hub.test', 'tok', { amountYuan: 30, provider: 'vypay', channel: 'alipay' });
    expect(screen.getByText('Scan the QR code above with Alipay to pay')).toBeTruthy();
    expect(screen.getByText('¥30.00')).toBeTruthy();
    expect(screen.getByText('o9')).toBeTruthy();
  });

  it('a failed order keeps the form and its values and shows the error; the user can pay again', async () => {
    topupApi.mockRejectedValueOnce(Object.assign(new Error('x'), { code: 'forbidden' }));
    mount({ initialAmount: '20' });
    await settle();
    fireEvent.click(screen.getByRole('radio', { name: 'Alipay' }));
    fireEvent.click(payButton());
    await settle();
    expect(screen.getByText('System administrator permission required')).toBeTruthy();
    expect(amountField().value).toBe('20');
    expect(radios()).toEqual(['WeChat Pay', 'Alipay*']);
    expect(payButton().disabled).toBe(false);
  });

  it('shows the working text while the order is being created', async () => {
    let answer: (v: { order: { id: string } }) => void = () => {};
    topupApi.mockReturnValue(new Promise((r) => (answer = r)));
    const { onDone } = mount();
    await settle();
    fireEvent.click(payButton());
    await settle();
    expect(payButton().textContent).toBe('Working…');
    expect(payButton().disabled).toBe(true);
    // An order that needs no payment step is done at once.
    answer({ order: { id: 'free' } });
    await settle();
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(screen.queryByAltText('QR')).toBeNull();
  });

  it.each<[string, { qrContent?: string; redirectUrl?: string }, 'qr' | 'leave' | 'error']>([
    ['QR content wins over an address', { qrContent: 'q', redirectUrl: 'https://pay.example/x' }, 'qr'],
    ['a web address is followed', { redirectUrl: 'https://pay.example/x' }, 'leave'],
    ['a script address is refused', { redirectUrl: 'javascript:alert(1)' }, 'error'],
  ])('%s', async (_name, answer, outcome) => {
    topupApi.mockResolvedValue({ ...answer, order: { id: 'o2' } });
    const { onDone } = mount();
    await settle();
    fireEvent.click(payButton());
    await settle();
    expect(!!screen.queryByAltText('QR')).toBe(outcome === 'qr');
    expect(leave.mock.calls).toEqual(outcome === 'leave' ? [['https://pay.example/x']] : []);
    expect(!!document.querySelector('.topup-error')).toBe(outcome === 'error');
    expect(onDone).not.toHaveBeenCalled();
  });
});

describe('TopupDialog order polling', () => {
  it('asks every 3 seconds, ignores unpaid and failed answers, and is done on the first paid one', async () => {
    vi.useFakeTimers();
    const { onDone } = await showOrder();
    expect(syncApi).not.toHaveBeenCalled();
    syncApi.mockResolvedValueOnce({ paid: false }).mockRejectedValueOnce(new Error('net')).mockResolvedValue({ paid: true });
    for (let i = 0; i < 2; i++) {
      await act(async () => vi.advanceTimersByTime(ORDER_POLL_MS));
      await settle();
    }
    expect(syncApi).toHaveBeenCalledTimes(2);
    expect(syncApi).toHaveBeenLastCalledWith('http://hub.test', 'tok', 'o1');
    expect(onDone).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(ORDER_POLL_MS));
    await settle();
    expect(onDone).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(ORDER_POLL_MS * 5));
    await settle();
    expect(syncApi).toHaveBeenCalledTimes(3);
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it('a paid answer that arrives after Close calls nothing', async () => {
    vi.useFakeTimers();
    let answer: (v: { paid: boolean }) => void = () => {};
    syncApi.mockReturnValue(new Promise((r) => (answer = r)));
    const { onDone, onClose } = await showOrder();
    await act(async () => vi.advanceTimersByTime(ORDER_POLL_MS));
    expect(syncApi).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    answer({ paid: true });
    await settle();
    expect(onDone).not.toHaveBeenCalled();
  });

  it('a slow request is not joined by more: ticks are skipped until it answers, and two paid answers act once', async () => {
    vi.useFakeTimers();
    const answers: Array<(v: { paid: boolean }) => void> = [];
    syncApi.mockImplementation(() => new Promise((r) => answers.push(r)));
    const { onDone } = await showOrder();
    await act(async () => vi.advanceTimersByTime(ORDER_POLL_MS * 4));
    expect(syncApi).toHaveBeenCalledTimes(1);
    answers[0]({ paid: false });
    await settle();
    await act(async () => vi.advanceTimersByTime(ORDER_POLL_MS));
    expect(syncApi).toHaveBeenCalledTimes(2);
    // The refresh's own sync and the poll's both answer paid: the opener hears it once.
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    expect(onDone).toHaveBeenCalledTimes(1);
    answers[1]({ paid: true });
    answers[2]({ paid: true });
    await settle();
    expect(syncApi).toHaveBeenCalledTimes(3);
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it('calls the callback the opener gives last, not the one current when the order was shown', async () => {
    vi.useFakeTimers();
    const first = vi.fn();
    const latest = vi.fn();
    let swap: () => void = () => {};
    function Opener() {
      const [done, setDone] = useState<() => void>(() => first);
      swap = () => setDone(() => latest);
      return <TopupDialog onClose={() => {}} onDone={done} />;
    }
    topupApi.mockResolvedValue({ qrContent: 'q', order: { id: 'o3' } });
    render(
      <I18nProvider>
        <Opener />
      </I18nProvider>,
    );
    await settle();
    fireEvent.click(payButton());
    await settle();
    act(() => swap());
    syncApi.mockResolvedValue({ paid: true });
    await act(async () => vi.advanceTimersByTime(ORDER_POLL_MS));
    await settle();
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledTimes(1);
  });

  it('stops when the dialog goes away', async () => {
    vi.useFakeTimers();
    const { view, onDone } = await showOrder();
    view.unmount();
    syncApi.mockResolvedValue({ paid: true });
    await act(async () => vi.advanceTimersByTime(ORDER_POLL_MS * 3));
    await settle();
    expect(syncApi).not.toHaveBeenCalled();
    expect(onDone).not.toHaveBeenCalled();
  });
});
