import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../../i18n';
import { adminGetBillingReport } from '../../../lib/hub/adminApi';
import { saveBlobFile } from '../../../lib/desktop';
import { saveHubSession, setHubToken } from '../../../lib/hub/session';
import { AdminReportsTab } from './AdminReportsTab';
import { DailyNetBars } from './DailyNetBars';
import { barPercent, barScale, exportFileName, lastDays, reportMoney, type BillingReport, type ReportDay } from './reportModel';

vi.mock('../../../lib/hub/adminApi', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../../lib/hub/adminApi')>()),
  adminGetBillingReport: vi.fn(),
}));
vi.mock('../../../lib/desktop', () => ({ saveBlobFile: vi.fn() }));
const reportApi = vi.mocked(adminGetBillingReport);
const saveApi = vi.mocked(saveBlobFile);

// 2026-03-31 02:30 in a browser at UTC+8 is still 2026-03-30 in UTC.
const NOW = Date.UTC(2026, 2, 30, 18, 30);

describe('lastDays', () => {
  it.each([
    [30, NOW, { from: '2026-02-28', to: '2026-03-30' }],
    [7, NOW, { from: '2026-03-23', to: '2026-03-30' }],
    [7, Date.UTC(2026, 0, 3, 0, 0), { from: '2025-12-27', to: '2026-01-03' }],
  ])('%i days before %i → %j', (days, now, range) => {
    expect(lastDays(days, now)).toEqual(range);
  });
});

describe('report figures', () => {
  it.each([
    [null, '—'],
    [undefined, '—'],
    [0, '¥0.00'],
    [5, '¥0.05'],
    [-1250, '¥-12.50'],
  ])('money of %s → %s', (cents, text) => {
    expect(reportMoney(cents)).toBe(text);
  });

  it('names the export after its range, an empty end included', () => {
    expect(exportFileName({ from: '2025-03-01', to: '2025-03-31' })).toBe('billing-2025-03-01-2025-03-31.csv');
    expect(exportFileName({ from: '', to: '2025-03-31' })).toBe('billing--2025-03-31.csv');
  });

  it.each([
    [[0, 0], 1, [0, 0]],
    [[1000, -500, 1000], 1000, [100, 50, 100]],
    [[-300, 150], 300, [100, 50]],
  ])('nets %j scale to %i and widths %j', (nets, scale, widths) => {
    const rows = nets.map((netCents, i) => day('2026-01-0' + (i + 1), { netCents }));
    expect(barScale(rows)).toBe(scale);
    expect(nets.map((n) => barPercent(n, scale))).toEqual(widths);
  });
});

function day(d: string, over: Partial<ReportDay> = {}): ReportDay {
  return { day: d, topupCents: 0, adminTopupCents: 0, seatCents: 0, refundCents: 0, orderCount: 0, netCents: 0, ...over };
}

function report(over: Partial<BillingReport> = {}): BillingReport {
  return {
    wallet: { topupCents: 5000, adminTopupCents: 1250, refundCents: 425, seatCents: 300, adjustCents: 0, netCents: 5525, closingBalanceCents: 9000 },
    orders: {
      walletTopup: { count: 1, cents: 5000 },
      apiTopup: { count: 2, cents: 3000 },
      plan: { count: 1, cents: 9900 },
      refundedCount: 1,
      refundedCents: 425,
    },
    adminTopups: {
      count: 2,
      cents: 1350,
      items: [
        { ts: '2026-03-30T01:00:00Z', adminName: 'Root', adminId: 'u_admin', targetUserId: 'u_bob', targetName: 'Bob', deltaCents: 1250, reason: 'goodwill', ref: 'we_1' },
        { ts: '2026-03-30T02:00:00Z', adminName: null, adminId: null, targetUserId: 'u_carl', targetName: null, deltaCents: 100, reason: null, ref: null },
      ],
    },
    nodeBilling: { activeBillableNodes: 4, mrrCents: 12000, billedUsers: 2, suspendedUsers: 1 },
    users: { total: 3, paidInRange: 1 },
    series: [day('2026-03-29', { netCents: 1000, topupCents: 1000 }), day('2026-03-30', { netCents: -500, refundCents: 500 })],
    orderItems: [{ id: 'ord_1', createdAt: '2026-03-29T00:00:00Z', userId: 'u_alice', userName: null, purpose: 'other', amountCents: 3000, provider: 'alipay', status: 'paid' }],
    ...over,
  };
}

const flush = () => act(async () => {});
const mount = async (ui: ReactElement, lang = 'en') => {
  localStorage.setItem('vyagent.portal.lang', lang);
  const view = render(<I18nProvider>{ui}</I18nProvider>);
  await flush();
  return view;
};
const bars = () =>
  [...document.querySelectorAll('.admin-bar-row')].map((row) => {
    const fill = row.querySelector('.admin-bar-fill') as HTMLElement;
    return [row.querySelector('.admin-bar-day')?.textContent, fill.style.width, fill.classList.contains('is-neg'), row.querySelector('.admin-bar-value')?.textContent];
  });
const metric = (label: string) => screen.getByTitle(label).parentElement as HTMLElement;
const dateInput = (which: 'from' | 'to') => document.querySelector(`[data-range="${which}"]`) as HTMLInputElement;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  localStorage.clear();
  saveHubSession('http://hub.test', 'tok');
  reportApi.mockReset().mockResolvedValue(report());
  saveApi.mockReset().mockResolvedValue(undefined);
});
afterEach(() => {
  cleanup();
  setHubToken(null);
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('DailyNetBars', () => {
  it('draws the latest day first; a loss of half the largest gain is a half-width red bar', async () => {
    await mount(<DailyNetBars rows={[day('2026-03-28', { netCents: 1000 }), day('2026-03-29', { netCents: -500 }), day('2026-03-30')]} />);
    expect(bars()).toEqual([
      ['03-30', '0%', false, '—'],
      ['03-29', '50%', true, '¥-5.00'],
      ['03-28', '100%', false, '¥10.00'],
    ]);
  });

  it('days without movement all show empty bars and dashes', async () => {
    await mount(<DailyNetBars rows={[day('2026-03-29'), day('2026-03-30')]} />);
    expect(bars().map((b) => [b[1], b[3]])).toEqual([
      ['0%', '—'],
      ['0%', '—'],
    ]);
  });
});

describe('AdminReportsTab', () => {
  it('loads the last 30 UTC days and shows the metrics, wallet table and detail tables', async () => {
    await mount(<AdminReportsTab />);
    expect(reportApi).toHaveBeenCalledWith('http://hub.test', 'tok', { from: '2026-02-28', to: '2026-03-30' });
    const tile = (label: string) => [metric(label).querySelector('.admin-metric-value')?.textContent, metric(label).querySelector('.admin-metric-sub')?.textContent ?? null];
    expect(tile('User top-ups')).toEqual(['¥50.00', '3 Count']);
    expect(tile('Admin top-ups')).toEqual(['¥12.50', '2 Count']);
    expect(tile('Seat charges')).toEqual(['¥3.00', '4 billable nodes']);
    expect(tile('Net inflow')).toEqual(['¥55.25', null]);
    expect(tile('Total users')).toEqual(['3', '1 paid this period']);
    expect(metric('Refunds').querySelector('.is-neg')).toBeTruthy();
    const topups = screen.getByText('Admin top-up details').nextElementSibling as HTMLElement;
    const rows = [...topups.querySelectorAll('tbody tr')].map((tr) => [...tr.children].slice(1).map((td) => td.textContent));
    expect(rows).toEqual([
      ['Root', 'Bob', '¥12.50', 'goodwill', 'we_1'],
      ['—', 'u_carl', '¥1.00', '—', '—'],
    ]);
    const orders = screen.getByText('Order details').nextElementSibling as HTMLElement;
    expect([...orders.querySelectorAll('tbody td')].map((td) => td.textContent)).toContain('API top-up');
  });

  it('a report without refunds shows the refund tile in the normal colour; an empty series shows the notices', async () => {
    reportApi.mockResolvedValue(report({ wallet: { ...report().wallet, refundCents: 0 }, series: [] }));
    await mount(<AdminReportsTab />);
    expect(metric('Refunds').querySelector('.is-neg')).toBeNull();
    expect(document.querySelector('.admin-bars')).toBeNull();
    expect(screen.getAllByText('No data').length).toBeGreaterThanOrEqual(2);
  });

  it('loads again on each date change and on the range buttons; an emptied start date is left out', async () => {
    await mount(<AdminReportsTab />);
    fireEvent.change(dateInput('from'), { target: { value: '' } });
    await flush();
    expect(reportApi).toHaveBeenLastCalledWith('http://hub.test', 'tok', { from: '', to: '2026-03-30' });
    fireEvent.click(screen.getByRole('button', { name: 'Last 7 days' }));
    await flush();
    expect(reportApi).toHaveBeenLastCalledWith('http://hub.test', 'tok', { from: '2026-03-23', to: '2026-03-30' });
  });

  it('keeps only the answer for the range now chosen, and keeps the report when a later load fails', async () => {
    let answerSlow!: (r: BillingReport) => void;
    await mount(<AdminReportsTab />);
    reportApi.mockReturnValueOnce(new Promise((r) => (answerSlow = r))).mockResolvedValueOnce(report({ users: { total: 7, paidInRange: 0 } }));
    fireEvent.change(dateInput('from'), { target: { value: '2026-03-01' } });
    fireEvent.change(dateInput('from'), { target: { value: '2026-03-02' } });
    await flush();
    await act(async () => answerSlow(report({ users: { total: 99, paidInRange: 0 } })));
    expect(metric('Total users').querySelector('.admin-metric-value')?.textContent).toBe('7');
    reportApi.mockRejectedValueOnce(new Error('HTTP 503'));
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    await flush();
    expect(screen.getByRole('alert').textContent).toContain('temporarily unavailable');
    expect(metric('Total users').querySelector('.admin-metric-value')?.textContent).toBe('7');
  });
});

describe('CSV export', () => {
  const stubFetch = (status: number, body = 'kind,id\n') => {
    const fetchMock = vi.fn().mockResolvedValue(new Response(body, { status }));
    vi.stubGlobal('fetch', fetchMock);
    return fetchMock;
  };

  it('sends the token only in the header and saves the file under the range', async () => {
    const fetchMock = stubFetch(200, 'kind,id\nwallet,we_1\n');
    await mount(<AdminReportsTab />);
    fireEvent.change(dateInput('from'), { target: { value: '' } });
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    await flush();
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('http://hub.test/api/hub/admin/reports/billing/export?to=2026-03-30');
    expect(String(url)).not.toContain('tok');
    expect(init.headers).toEqual({ Authorization: 'Bearer tok' });
    expect(saveApi).toHaveBeenCalledTimes(1);
    expect(saveApi.mock.calls[0][0]).toBe('billing--2026-03-30.csv');
    expect(await (saveApi.mock.calls[0][1] as Blob).text()).toBe('kind,id\nwallet,we_1\n');
  });

  it('a double click saves once; the button is back once the export has ended', async () => {
    let answer!: (r: Response) => void;
    const fetchMock = vi.fn(() => new Promise<Response>((r) => (answer = r)));
    vi.stubGlobal('fetch', fetchMock);
    await mount(<AdminReportsTab />);
    const exportButton = screen.getByRole('button', { name: 'Export CSV' }) as HTMLButtonElement;
    fireEvent.click(exportButton);
    fireEvent.click(exportButton);
    await flush();
    expect(exportButton.disabled).toBe(true);
    answer(new Response('kind,id\n', { status: 200 }));
    await flush();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(saveApi).toHaveBeenCalledTimes(1);
    expect(exportButton.disabled).toBe(false);
  });

  it.each([
    ['en', 403, '导出失败 (403)'],
    ['zh', 403, '导出失败 (403)'],
    ['en', 401, 'Your session has expired — please sign in again'],
    ['en', 502, 'The server is temporarily unavailable — please try again later'],
  ])('in %s a %i answer shows %j and saves nothing', async (lang, status, text) => {
    stubFetch(status, '{"error":{"code":"forbidden"}}');
    await mount(<AdminReportsTab />, lang);
    fireEvent.click(screen.getByRole('button', { name: lang === 'zh' ? '导出 CSV' : 'Export CSV' }));
    await flush();
    expect(within(document.querySelector('.admin-reports > .card') as HTMLElement).getByRole('alert').textContent).toBe(text);
    expect(saveApi).not.toHaveBeenCalled();
  });
});
