import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../i18n';
import { saveHubSession, setHubToken } from '../../lib/hub/session';
import type { UsageAgg, UsageReport } from '../../lib/hub/types';
import { getHubUsage } from '../../lib/hub/workApi';
import { USAGE_CURRENCY_KEY, USAGE_RATE_KEY } from '../../ui/format';
import { UsageCard } from './UsageCard';

// The usage card on a fake Hub client: pending figures, both ranges, reloads, the breakdown dialog,
// currency and rate.

vi.mock('../../lib/hub/workApi', () => ({ getHubUsage: vi.fn() }));
const usageApi = vi.mocked(getHubUsage);

const agg = (over: Partial<UsageAgg> = {}): UsageAgg => ({ calls: 2, input: 1000, output: 500, cacheRead: 0, costUsd: 1, unpriced: 0, ...over });
const report = (over: Partial<UsageReport> = {}): UsageReport => ({ total: agg(), days: [], nodes: [], projects: [], ...over });

const flush = () => act(async () => {});
const figure = (range: string) => document.querySelector(`[data-range="${range}"]`) as HTMLButtonElement;

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('vyagent.portal.lang', 'en');
  saveHubSession('http://hub.test', 'tok');
  usageApi.mockReset();
});
afterEach(() => {
  cleanup();
  setHubToken(null);
});

const mount = () =>
  render(
    <I18nProvider>
      <UsageCard />
    </I18nProvider>,
  );

describe('figures', () => {
  it('stay pending until both ranges answered, then show tokens and cost of each', async () => {
    let answer!: () => void;
    usageApi.mockImplementation((_b, _t, q) =>
      q?.from === q?.to ? new Promise((r) => (answer = () => r(report({ total: agg({ input: 1500, output: 0, costUsd: 0.004 }) })))) : Promise.resolve(report({ total: agg({ input: 2_345_678, output: 0, costUsd: 12.5 }) })),
    );
    mount();
    await flush();
    expect(figure('today').disabled).toBe(true);
    expect(figure('30d').textContent).toContain('—');
    answer();
    await flush();
    expect(figure('today').textContent).toContain('1.5k');
    expect(figure('today').textContent).toContain('$0.0040');
    expect(figure('30d').textContent).toContain('2.35M');
    expect(figure('30d').textContent).toContain('$12.50');
    const ranges = usageApi.mock.calls.map((c) => c[2]);
    expect(ranges[0]?.from).toBe(ranges[0]?.to);
    expect(Date.parse(ranges[1]!.to!) - Date.parse(ranges[1]!.from!)).toBe(29 * 86_400_000);
  });

  it('without a session asks nothing and says so', async () => {
    setHubToken(null);
    mount();
    await flush();
    expect(usageApi).not.toHaveBeenCalled();
    expect(screen.getByText(/Not signed in/)).toBeTruthy();
    expect(figure('today').disabled).toBe(true);
  });

  it('a failed reload keeps the last figures; returning to the tab and the network coming back reload', async () => {
    usageApi.mockResolvedValue(report());
    mount();
    await flush();
    expect(usageApi).toHaveBeenCalledTimes(2);
    usageApi.mockRejectedValue(Object.assign(new Error('Hub down'), { code: 'internal' }));
    act(() => document.dispatchEvent(new Event('visibilitychange')));
    await flush();
    expect(usageApi).toHaveBeenCalledTimes(4);
    expect(screen.getByRole('alert').textContent).toContain('Hub down');
    expect(figure('30d').textContent).toContain('$1.00');
    usageApi.mockResolvedValue(report());
    act(() => window.dispatchEvent(new Event('online')));
    await flush();
    expect(usageApi).toHaveBeenCalledTimes(6);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('hints at missing usage when the 30 days had no calls', async () => {
    usageApi.mockResolvedValue(report({ total: agg({ calls: 0 }) }));
    mount();
    await flush();
    expect(screen.getByText(/No usage in the last 30 days/)).toBeTruthy();
  });
});

describe('breakdown', () => {
  it('warns of a missing per-workspace split without the empty block; by device lists the devices', async () => {
    const nodes = [
      { nodeId: 'n1', nodeLabel: 'Desk', agg: agg({ costUsd: 0.5 }) },
      { nodeId: 'n2', nodeLabel: 'Lab', agg: agg({ costUsd: 0.7 }) },
    ];
    usageApi.mockResolvedValue(report({ total: agg({ costUsd: 0, unpriced: 3 }), nodes, days: [{ key: '2026-12-13', agg: agg() }] }));
    mount();
    await flush();
    fireEvent.click(figure('30d'));
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('no per-project breakdown');
    expect(dialog.textContent).not.toContain('No usage recorded');
    expect(dialog.querySelector('[data-cost]')?.textContent).toBe('—');
    expect(dialog.textContent).toContain('3 calls had no matching price');
    expect(dialog.querySelector('[data-day="2026-12-13"]')?.textContent).toBe('12-13');
    fireEvent.click(screen.getByRole('button', { name: 'By device' }));
    expect([...dialog.querySelectorAll('[data-row]')].map((r) => r.getAttribute('data-row'))).toEqual(['n2', 'n1']);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    fireEvent.click(figure('today'));
    // The grouping stays for the next opening.
    expect(screen.getByRole('button', { name: 'By device' }).getAttribute('aria-pressed')).toBe('true');
  });
});

describe('currency', () => {
  it('shows yuan at the stored rate; an emptied rate is stored as 0 and converts at 1', async () => {
    localStorage.setItem('vyagent.portal.lang', 'zh');
    localStorage.setItem(USAGE_CURRENCY_KEY, 'CNY');
    usageApi.mockResolvedValue(report());
    mount();
    await flush();
    expect(figure('30d').textContent).toContain('7.20 人民币');
    const rate = document.querySelector('.ws-usage-rate') as HTMLInputElement;
    fireEvent.change(rate, { target: { value: '' } });
    expect(localStorage.getItem(USAGE_RATE_KEY)).toBe('0');
    expect(figure('30d').textContent).toContain('1.00 人民币');
  });
});
