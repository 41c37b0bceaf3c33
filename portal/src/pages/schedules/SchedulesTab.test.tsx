import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { I18nProvider } from '../../i18n';
import { saveHubSession, setHubToken } from '../../lib/hub/session';
import { deleteSchedule, getScheduleTargets, listScheduleRuns, listSchedules, runScheduleNow, setScheduleEnabled } from '../../lib/hub/workApi';
import { SchedulesTab } from '../workspace/SchedulesTab';
import type { ScheduleRun } from './ScheduleRunsDialog';
import type { Schedule } from './scheduleRules';

// The tab and its run history on a fake Hub client and fake timers: the rows' facts, the row actions,
// the delete confirmation, and the run history's polling with its back-off.

vi.mock('../../lib/hub/workApi', () => ({
  listSchedules: vi.fn(),
  getScheduleTargets: vi.fn(),
  setScheduleEnabled: vi.fn(),
  deleteSchedule: vi.fn(),
  runScheduleNow: vi.fn(),
  listScheduleRuns: vi.fn(),
  createSchedule: vi.fn(),
  updateSchedule: vi.fn(),
}));
const listApi = vi.mocked(listSchedules);
const targetsApi = vi.mocked(getScheduleTargets);
const runsApi = vi.mocked(listScheduleRuns);

const schedule = (id: string, over: Partial<Schedule> = {}): Schedule => ({
  id,
  name: 'Task ' + id,
  enabled: true,
  trigger: { kind: 'cron', expr: '0 9 * * 1-5', tz: 'Asia/Shanghai' },
  action: { kind: 'script', projectId: '', command: 'ls' },
  target: { mode: 'all' },
  nextRunAt: '2026-03-02T01:00:00Z',
  lastRun: null,
  ...over,
});
const run = (id: string, status: string, over: Partial<ScheduleRun> = {}): ScheduleRun => ({
  id,
  status,
  trigger: 'manual',
  plannedAt: '2026-03-01T01:00:00Z',
  targets: 0,
  nodes: [],
  ...over,
});

const flush = (ms = 0) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
const row = (id: string) => document.querySelector(`[data-schedule="${id}"]`) as HTMLElement;
const fact = (id: string, name: string) => row(id).querySelector(`[data-fact="${name}"]`)!.textContent;
const button = (id: string, name: string) => within(row(id)).getByRole('button', { name }) as HTMLButtonElement;
const runLoads = () => runsApi.mock.calls.length;

let onCount: Mock<(count: number) => void>;
async function mount(active = true) {
  onCount = vi.fn<(count: number) => void>();
  const view = render(
    <I18nProvider>
      <SchedulesTab fleets={[]} nodes={[]} active={active} onCount={onCount} />
    </I18nProvider>,
  );
  await flush();
  return view;
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  localStorage.setItem('vyagent.portal.lang', 'en');
  saveHubSession('http://hub.test', 'tok');
  for (const m of [listApi, targetsApi, runsApi, vi.mocked(setScheduleEnabled), vi.mocked(deleteSchedule), vi.mocked(runScheduleNow)]) m.mockReset();
  targetsApi.mockResolvedValue({ nodeIds: ['a', 'b', 'c'] });
  runsApi.mockResolvedValue({ items: [] });
});
afterEach(() => {
  cleanup();
  setHubToken(null);
  vi.useRealTimers();
});

describe('the list', () => {
  it('shows the empty state with a new button and reports 0', async () => {
    listApi.mockResolvedValue({ items: [] });
    await mount();
    expect(screen.getByText(/^No scheduled tasks yet/)).toBeTruthy();
    expect(document.querySelector('.empty-action .btn-primary')!.textContent).toBe('New scheduled task');
    expect(onCount).toHaveBeenCalledWith(0);
  });

  it('loads only while active, and again each time it becomes active', async () => {
    listApi.mockResolvedValue({ items: [] });
    const view = await mount(false);
    expect(listApi).not.toHaveBeenCalled();
    expect(document.querySelector('.page-skeleton')).toBeTruthy();
    const again = (active: boolean) =>
      view.rerender(
        <I18nProvider>
          <SchedulesTab fleets={[]} nodes={[]} active={active} onCount={onCount} />
        </I18nProvider>,
      );
    again(true);
    await flush();
    again(false);
    await flush();
    again(true);
    await flush();
    expect(listApi).toHaveBeenCalledTimes(2);
  });

  it('tells each schedule in words with its counts, next run and last result', async () => {
    listApi.mockResolvedValue({
      items: [
        schedule('cal', { lastRun: { status: 'partial', plannedAt: '2026-03-01T01:00:00Z', okCount: 2, targets: 3 } }),
        schedule('int', { enabled: false, trigger: { kind: 'every', everyMs: 7_200_000 }, action: { kind: 'ai', projectId: 'p', prompt: 'x', mode: 'auto', sessionMode: 'new' } }),
      ],
    });
    targetsApi.mockImplementation(async (_b, _t, id) => {
      if (id === 'int') throw new Error('down');
      return { nodeIds: ['a', 'b', 'c'] };
    });
    await mount();
    expect(onCount).toHaveBeenCalledWith(2);
    expect(fact('cal', 'trigger')).toBe('Trigger: Mon, Tue, Wed, Thu, Fri at 09:00 (Asia/Shanghai)');
    expect(row('cal').querySelector('[data-fact="trigger"] b > span')!.getAttribute('title')).toBe('Cron expression: 0 9 * * 1-5 (Asia/Shanghai)');
    expect(fact('cal', 'action')).toBe('Action: Shell command');
    expect(fact('cal', 'targets')).toBe('Current targets: 3 nodes');
    expect(fact('cal', 'next')).toBe('Next run: ' + new Date('2026-03-02T01:00:00Z').toLocaleString('en-US'));
    expect(fact('cal', 'last')).toBe('Last result: ' + new Date('2026-03-01T01:00:00Z').toLocaleString('en-US') + ' 2/3');
    expect(row('cal').querySelector('.sched-item-head')!.textContent).toBe('Task calEnabledPartially succeeded');
    expect(row('cal').querySelector('.badge-ok:last-child')!.textContent).toBe('Partially succeeded');

    expect(row('int').classList.contains('sched-off')).toBe(true);
    expect(fact('int', 'trigger')).toBe('Trigger: Every 2 hours');
    expect(fact('int', 'action')).toBe('Action: AI task');
    expect(fact('int', 'targets')).toBe('Current targets: -');
    expect(fact('int', 'next')).toBe('Next run: -');
    expect(fact('int', 'last')).toBe('Last result: Never run');
    expect(row('int').querySelector('.sched-item-head')!.textContent).toBe('Task intDisabled');
    expect(row('int').querySelector('.badge-off')!.textContent).toBe('Disabled');
    expect(within(row('int')).getAllByRole('button').map((b) => b.textContent)).toEqual(['Run now', 'Enable', 'Run history', 'Edit scheduled task', 'Delete']);
  });

  it('shows the error state with a retry when nothing loaded, and keeps the rows when a reload fails', async () => {
    listApi.mockRejectedValueOnce(new Error('boom')).mockResolvedValue({ items: [schedule('a')] });
    await mount();
    expect(document.querySelector('.error-state')!.textContent).toContain('boom');
    fireEvent.click(screen.getByRole('button', { name: /Retry/ }));
    await flush();
    expect(row('a')).toBeTruthy();
    listApi.mockRejectedValueOnce(new Error('again'));
    fireEvent.click(screen.getByRole('button', { name: /Refresh/ }));
    await flush();
    expect(row('a')).toBeTruthy();
    expect(document.querySelector('.sched-tab .msg-err')!.textContent).toBe('again');
  });
});

describe('row actions', () => {
  it('switches a schedule off with the opposite of its state and reloads', async () => {
    listApi.mockResolvedValue({ items: [schedule('a')] });
    let answer!: () => void;
    vi.mocked(setScheduleEnabled).mockImplementation(() => new Promise((r) => (answer = () => r(null))));
    await mount();
    fireEvent.click(button('a', 'Disable'));
    expect(within(row('a')).getAllByRole('button').every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    await act(async () => answer());
    await flush();
    expect(setScheduleEnabled).toHaveBeenCalledWith('http://hub.test', 'tok', 'a', false);
    expect(listApi).toHaveBeenCalledTimes(2);
    expect(button('a', 'Disable').disabled).toBe(false);
  });

  it('shows a failed action and does not reload', async () => {
    listApi.mockResolvedValue({ items: [schedule('a')] });
    vi.mocked(setScheduleEnabled).mockRejectedValue(new Error('nope'));
    await mount();
    fireEvent.click(button('a', 'Disable'));
    await flush();
    expect(document.querySelector('.sched-tab .msg-err')!.textContent).toBe('nope');
    expect(listApi).toHaveBeenCalledTimes(1);
    expect(button('a', 'Disable').disabled).toBe(false);
  });

  it('asks before deleting through the app dialog; cancelling sends nothing', async () => {
    listApi.mockResolvedValue({ items: [schedule('a')] });
    vi.mocked(deleteSchedule).mockResolvedValue(null);
    const confirm = vi.spyOn(window, 'confirm');
    await mount();
    fireEvent.click(button('a', 'Delete'));
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('Delete scheduled task "Task a"? Its run history will be deleted too.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(deleteSchedule).not.toHaveBeenCalled();

    fireEvent.click(button('a', 'Delete'));
    listApi.mockResolvedValue({ items: [] });
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Delete' }));
    await flush();
    expect(deleteSchedule).toHaveBeenCalledWith('http://hub.test', 'tok', 'a');
    expect(confirm).not.toHaveBeenCalled();
    expect(onCount).toHaveBeenLastCalledWith(0);
  });

  it('runs now: the notice, the history opened at once and polled every 3 s until the run is done', async () => {
    listApi.mockResolvedValue({ items: [schedule('a')] });
    vi.mocked(runScheduleNow).mockResolvedValue({ runId: 'r1' });
    runsApi.mockResolvedValue({ items: [run('r1', 'running')] });
    await mount();
    fireEvent.click(button('a', 'Run now'));
    await flush();
    expect(document.querySelector('.sched-tab .msg-ok')!.textContent).toBe('"Task a" was submitted; check the run history for progress');
    expect(screen.getByRole('dialog').querySelector('.cq-modal-title')!.textContent).toBe('Task a · Run history');
    expect(runLoads()).toBe(1);
    expect(runsApi).toHaveBeenCalledWith('http://hub.test', 'tok', 'a', 20);
    await flush(2999);
    expect(runLoads()).toBe(1);
    await flush(1);
    expect(runLoads()).toBe(2);
    runsApi.mockResolvedValue({ items: [run('r1', 'done', { targets: 1, nodes: [{ nodeId: 'n1', ok: true, ms: 5, result: 'hi' }] })] });
    await flush(3000);
    expect(runLoads()).toBe(3);
    await flush(30_000);
    expect(runLoads()).toBe(3);
    expect(screen.getByRole('dialog').querySelector('[data-run="r1"]')!.getAttribute('data-status')).toBe('done');
    // A refresh is one load and does not start the polling again.
    runsApi.mockResolvedValue({ items: [run('r2', 'running')] });
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Refresh' }));
    await flush(10_000);
    expect(runLoads()).toBe(4);
  });
});

describe('run history', () => {
  async function openRuns() {
    listApi.mockResolvedValue({ items: [schedule('a')] });
    await mount();
    fireEvent.click(button('a', 'Run history'));
    await flush();
    return screen.getByRole('dialog');
  }

  it('shows each run with its count, trigger and device results', async () => {
    runsApi.mockResolvedValue({
      items: [
        run('r2', 'partial', {
          trigger: 'cron',
          targets: 3,
          nodes: [
            { nodeId: 'n1', ok: true, ms: 120, result: 'line 1\nline 2', status: 'completed' },
            { nodeId: 'n2', ok: true, ms: 80, sessionId: 's_9' },
            { nodeId: 'n3', ok: false, ms: 3, error: 'exit 3' },
          ],
        }),
        run('r1', 'skipped', { trigger: 'schedule', targets: 0, error: 'no device' }),
        run('r0', 'throttled', { trigger: 'schedule', targets: 0 }),
      ],
    });
    const dialog = await openRuns();
    const r2 = dialog.querySelector('[data-run="r2"]')!;
    expect(r2.querySelector('.sched-run-head')!.textContent).toBe('Partially succeededScheduledPlanned at ' + new Date('2026-03-01T01:00:00Z').toLocaleString('en-US') + '2/3');
    expect([...r2.querySelectorAll('.sched-run-node')].map((n) => n.querySelector('.sched-run-node-head')!.textContent)).toEqual(['OKn1completed120ms', 'OKn2s_980ms', 'Failedn33ms']);
    expect(r2.querySelector('pre')!.textContent).toBe('line 1\nline 2');
    expect(r2.querySelector('[data-node="n3"] .error-text')!.textContent).toBe('exit 3');
    const r1 = dialog.querySelector('[data-run="r1"]')!;
    expect(r1.querySelector('.sched-run-count')).toBeNull();
    expect(r1.querySelector('.badge-off')!.textContent).toBe('Skipped');
    expect(r1.textContent).toContain('Scheduled');
    expect(r1.querySelector('.msg-err')!.textContent).toBe('no device');
    // A status this version has no word for shows as the Hub sent it.
    expect(dialog.querySelector('[data-run="r0"] .badge')!.textContent).toBe('throttled');
  });

  it('shows no runs as such', async () => {
    const dialog = await openRuns();
    expect(dialog.textContent).toContain('No runs yet');
    expect(runLoads()).toBe(1);
  });

  it('backs off 6, 12, 24 and then 24 s after failures, and resets after a success', async () => {
    runsApi.mockRejectedValue(new Error('runs broke'));
    const dialog = await openRuns();
    expect(dialog.querySelector('.msg-err')!.textContent).toBe('runs broke');
    const waits: number[] = [];
    for (let i = 0; i < 4; i++) {
      const before = runLoads();
      let waited = 0;
      while (runLoads() === before) {
        await flush(1000);
        waited += 1000;
      }
      waits.push(waited);
    }
    expect(waits).toEqual([6000, 12000, 24000, 24000]);
    runsApi.mockResolvedValue({ items: [run('r1', 'running')] });
    await flush(24_000);
    expect(dialog.querySelector('.msg-err')).toBeNull();
    const before = runLoads();
    await flush(3000);
    expect(runLoads()).toBe(before + 1);
  });

  it('stops polling and drops late answers once closed', async () => {
    let answer!: (v: { items: ScheduleRun[] }) => void;
    runsApi.mockResolvedValueOnce({ items: [run('r1', 'running')] }).mockImplementationOnce(() => new Promise((r) => (answer = r)));
    const dialog = await openRuns();
    await flush(3000);
    expect(runLoads()).toBe(2);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    await act(async () => answer({ items: [run('r1', 'running')] }));
    await flush(60_000);
    expect(runLoads()).toBe(2);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
