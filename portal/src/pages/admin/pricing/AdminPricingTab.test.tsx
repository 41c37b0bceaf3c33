import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../../i18n';
import { adminGetNodeBilling, adminSaveNodeBilling } from '../../../lib/hub/adminApi';
import { saveHubSession, setHubToken } from '../../../lib/hub/session';
import { AdminPricingTab, type NodeBillingAnswer } from './AdminPricingTab';
import { isWholeAtLeast0, parseWarnDays } from './pricingForm';

vi.mock('../../../lib/hub/adminApi', () => ({ adminGetNodeBilling: vi.fn(), adminSaveNodeBilling: vi.fn() }));
const getApi = vi.mocked(adminGetNodeBilling);
const saveApi = vi.mocked(adminSaveNodeBilling);

describe('parseWarnDays', () => {
  it.each([
    ['15，7 3,,0,-2,2.5,7', [15, 7, 3, 7]],
    ['15,7,3', [15, 7, 3]],
    ['  3 ， 1  ', [3, 1]],
    ['', []],
    ['abc, 0', []],
  ])('%j → %j', (text, days) => {
    expect(parseWarnDays(text)).toEqual(days);
  });
});

describe('isWholeAtLeast0', () => {
  it.each([
    [0, true],
    [50, true],
    [5000, true],
    [-1, false],
    [2.5, false],
    [Number.NaN, false],
  ])('%s → %s', (n, ok) => {
    expect(isWholeAtLeast0(n)).toBe(ok);
  });
});

const answer = (over: Partial<NodeBillingAnswer> = {}): NodeBillingAnswer => ({
  pricing: { dailyPriceCents: 100, freeNodes: 1, warnDays: [7, 3, 1], region: 'cn' },
  isDefault: true,
  examples: [{ totalNodes: 3, billableNodes: 2, dailyYuan: 2.5, monthlyYuan: 75 }],
  ...over,
});

const flush = () => act(async () => {});
const input = (label: string) => screen.getByLabelText(label, { exact: false }) as HTMLInputElement;
const saveButton = () => screen.getByRole('button', { name: 'Save config' }) as HTMLButtonElement;

async function mount() {
  render(
    <I18nProvider>
      <AdminPricingTab />
    </I18nProvider>,
  );
  await flush();
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('vyagent.portal.lang', 'en');
  saveHubSession('http://hub.test', 'tok');
  getApi.mockReset().mockResolvedValue(answer());
  saveApi.mockReset();
});
afterEach(() => {
  cleanup();
  setHubToken(null);
});

describe('AdminPricingTab', () => {
  it('shows the loaded pricing and the examples with two decimals', async () => {
    await mount();
    expect(input('Daily price').value).toBe('100');
    expect(input('Free nodes').value).toBe('1');
    expect(input('Balance warnings').value).toBe('7,3,1');
    expect(screen.getByText('Using default pricing')).toBeTruthy();
    expect(screen.getByText('¥2.50')).toBeTruthy();
    expect(screen.getByText('¥75.00')).toBeTruthy();
  });

  it('sends every loaded key as edited with the parsed warning days, shows the saved banner and loads again', async () => {
    const stored = { dailyPriceCents: 0, freeNodes: 5000, warnDays: [15, 7, 3, 7], region: 'cn' };
    saveApi.mockResolvedValue({ pricing: stored });
    await mount();
    getApi.mockResolvedValue(answer({ pricing: stored, isDefault: false }));
    fireEvent.change(input('Daily price'), { target: { value: '' } });
    fireEvent.change(input('Free nodes'), { target: { value: '5000' } });
    fireEvent.change(input('Balance warnings'), { target: { value: '15，7 3,,0,-2,2.5,7' } });
    fireEvent.click(saveButton());
    await flush();
    expect(saveApi).toHaveBeenCalledWith('http://hub.test', 'tok', { dailyPriceCents: 0, freeNodes: 5000, warnDays: [15, 7, 3, 7], region: 'cn' });
    expect(screen.getByText('Billing config saved')).toBeTruthy();
    expect(getApi).toHaveBeenCalledTimes(2);
    expect(screen.getByText('Using custom pricing')).toBeTruthy();
    expect(input('Balance warnings').value).toBe('15,7,3,7');
    fireEvent.change(input('Balance warnings'), { target: { value: '9' } });
    expect(screen.queryByText('Billing config saved')).toBeNull();
  });

  it.each([
    ['Daily price', '-5'],
    ['Daily price', '2.5'],
    ['Free nodes', '-1'],
  ])('refuses to save %s = %s and marks the field', async (label, value) => {
    await mount();
    fireEvent.change(input(label), { target: { value } });
    expect(saveButton().disabled).toBe(true);
    expect(input(label).getAttribute('aria-invalid')).toBe('true');
    fireEvent.click(saveButton());
    expect(saveApi).not.toHaveBeenCalled();
  });

  it('keeps the form and shows the error when a save fails', async () => {
    saveApi.mockRejectedValue(Object.assign(new Error('计费参数不正确'), { code: 'bad_request' }));
    await mount();
    fireEvent.change(input('Daily price'), { target: { value: '80' } });
    fireEvent.click(saveButton());
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('计费参数不正确');
    expect(input('Daily price').value).toBe('80');
  });

  it('shows the error state with retry when the first load fails', async () => {
    getApi.mockRejectedValueOnce(new Error('boom'));
    await mount();
    expect(screen.getByRole('alert').textContent).toContain('boom');
    fireEvent.click(screen.getByRole('button', { name: /Retry/ }));
    await flush();
    expect(input('Daily price').value).toBe('100');
  });
});
