import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { I18nProvider } from '../../i18n';
import { saveHubSession, setHubToken } from '../../lib/hub/session';
import type { Fleet } from '../../lib/hub/types';
import { createSchedule, updateSchedule } from '../../lib/hub/workApi';
import type { WorkspaceDevice } from '../workspace/workspaceModel';
import { ScheduleEditor } from './ScheduleEditor';
import type { Schedule } from './scheduleRules';

// The editor on a fake Hub client, in English, with the browser's zone pinned to Europe/Paris so that
// "the user's own zone" is told apart from the stored default.

vi.mock('../../lib/hub/workApi', () => ({ createSchedule: vi.fn(), updateSchedule: vi.fn() }));
const createApi = vi.mocked(createSchedule);
const updateApi = vi.mocked(updateSchedule);

const device = (nodeId: string, label: string, projects: Array<{ id: string; name: string }> = [], online = true) =>
  ({ nodeId, label, online, projects, fleetId: 'f1', fleetName: 'G' }) as unknown as WorkspaceDevice;
const NODES = [device('n_a', 'Alpha', [{ id: 'p_web', name: 'web' }]), device('n_b', '', [{ id: 'p_api', name: 'api' }, { id: 'p_web', name: 'other name' }], false)];
const FLEETS: Fleet[] = [{ id: 'f1', name: 'Lab', ungrouped: false, nodeCount: 3 }];

const stored = (over: Partial<Schedule> = {}): Schedule => ({
  id: 'sch_1',
  name: 'Pull',
  enabled: true,
  trigger: { kind: 'cron', expr: '0 9 * * 1-5', tz: 'Asia/Shanghai' },
  action: { kind: 'script', projectId: '', command: 'git pull' },
  target: { mode: 'all' },
  nextRunAt: null,
  lastRun: null,
  ...over,
});

let onSaved: Mock<() => Promise<void>>;
let onClose: Mock<() => void>;

async function mount(initial: Schedule | null = null, nodes = NODES) {
  onSaved = vi.fn<() => Promise<void>>().mockResolvedValue(undefined);
  onClose = vi.fn<() => void>();
  render(
    <I18nProvider>
      <ScheduleEditor initial={initial} fleets={FLEETS} nodesOf={nodes} onClose={onClose} onSaved={onSaved} />
    </I18nProvider>,
  );
  await screen.findByRole('dialog');
}

const dialog = () => screen.getByRole('dialog');
const expr = () => dialog().querySelector('.sched-preview code')!.textContent;
const preview = () => dialog().querySelector('.sched-preview')!.textContent;
const primary = () => within(dialog()).getByRole('button', { name: /^(Create|Save|Working…)$/ }) as HTMLButtonElement;
const chip = (name: string) => within(dialog()).getByRole('button', { name, pressed: undefined }) as HTMLButtonElement;
const type = (selector: string, value: string) => fireEvent.change(dialog().querySelector(selector)!, { target: { value } });

function choose(select: string, option: string) {
  fireEvent.click(within(dialog()).getByRole('combobox', { name: select }));
  fireEvent.click(screen.getByRole('option', { name: option }));
}

async function save() {
  await act(async () => {
    fireEvent.click(primary());
  });
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('vyagent.portal.lang', 'en');
  saveHubSession('http://hub.test', 'tok');
  createApi.mockReset().mockResolvedValue({});
  updateApi.mockReset().mockResolvedValue({});
  const Real = Intl.DateTimeFormat;
  vi.spyOn(Intl, 'DateTimeFormat').mockImplementation(function (locale?: string | string[], options?: Intl.DateTimeFormatOptions) {
    const real = new Real(locale, options);
    if (options?.timeZone) return real;
    const resolved = real.resolvedOptions();
    return Object.assign(Object.create(real), { resolvedOptions: () => ({ ...resolved, timeZone: 'Europe/Paris' }) });
  } as unknown as typeof Intl.DateTimeFormat);
});
afterEach(() => {
  cleanup();
  setHubToken(null);
  vi.restoreAllMocks();
});

describe('when to run', () => {
  it('opens a new schedule on weekly, 09:00, Monday to Friday, in the user zone', async () => {
    await mount();
    expect(within(dialog()).getByRole('button', { name: 'Calendar' }).getAttribute('aria-pressed')).toBe('true');
    expect(within(dialog()).getByRole('combobox', { name: 'Frequency' }).textContent).toBe('Weekly');
    expect((dialog().querySelector('input[name="time"]') as HTMLInputElement).value).toBe('09:00');
    expect(['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'].map((d) => chip(d).getAttribute('aria-pressed'))).toEqual(['true', 'true', 'true', 'true', 'true', 'false', 'false']);
    expect(within(dialog()).getByRole('combobox', { name: 'Time zone' }).textContent).toMatch(/\) Europe\/Paris$/);
    expect(preview()).toBe('Runs as: Mon, Tue, Wed, Thu, Fri at 09:00 0 9 * * 1,2,3,4,5');
    expect(document.activeElement).toBe(dialog().querySelector('input[name="name"]'));
  });

  it('keeps a stored range until a day is ticked', async () => {
    await mount(stored());
    expect(within(dialog()).getByRole('combobox', { name: 'Frequency' }).textContent).toBe('Weekly');
    expect(expr()).toBe('0 9 * * 1-5');
    fireEvent.click(chip('Sat'));
    expect(expr()).toBe('0 9 * * 1,2,3,4,5,6');
  });

  it('switches a custom expression to daily and back, carrying the built text', async () => {
    await mount(stored({ trigger: { kind: 'cron', expr: '*/10 * * * *', tz: 'UTC' } }));
    expect((dialog().querySelector('input[name="expr"]') as HTMLInputElement).value).toBe('*/10 * * * *');
    choose('Frequency', 'Daily');
    expect((dialog().querySelector('input[name="time"]') as HTMLInputElement).value).toBe('09:00');
    expect(expr()).toBe('0 9 * * *');
    type('input[name="time"]', '18:30');
    expect(expr()).toBe('30 18 * * *');
    type('input[name="time"]', '');
    expect(expr()).toBe('30 18 * * *');
    choose('Frequency', 'Custom cron');
    expect((dialog().querySelector('input[name="expr"]') as HTMLInputElement).value).toBe('30 18 * * *');
  });

  it('builds Monday or day 1 when every chip is unticked', async () => {
    await mount();
    for (const d of ['Mon', 'Tue', 'Wed', 'Thu', 'Fri']) fireEvent.click(chip(d));
    expect(expr()).toBe('0 9 * * 1');
    expect(preview()).toContain('Mon at 09:00');
    choose('Frequency', 'Monthly');
    expect(expr()).toBe('0 9 1 * *');
    fireEvent.click(chip('15'));
    fireEvent.click(chip('1'));
    expect(expr()).toBe('0 9 15 * *');
    fireEvent.click(chip('15'));
    expect(expr()).toBe('0 9 1 * *');
  });

  it('builds hourly and yearly rules from their selects', async () => {
    await mount();
    choose('Frequency', 'Hourly');
    choose('Minute', '05');
    expect(expr()).toBe('5 * * * *');
    choose('Frequency', 'Yearly');
    choose('Month', 'Month 2');
    choose('Day', 'Day 31');
    expect(expr()).toBe('5 9 31 2 *');
    expect(preview()).toContain('Every year on 2/31 at 09:05');
  });

  it('refuses an invalid custom expression with its message', async () => {
    await mount();
    type('input[name="name"]', 'x');
    type('textarea[name="command"]', 'ls');
    expect(primary().disabled).toBe(false);
    choose('Frequency', 'Custom cron');
    type('input[name="expr"]', '0 9 * * MON');
    expect(within(dialog()).getByText(/^Invalid expression/)).toBeTruthy();
    expect(primary().disabled).toBe(true);
  });

  it('marks an interval preset whether chosen or typed', async () => {
    await mount();
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Interval' }));
    const field = dialog().querySelector('input[name="everyMinutes"]') as HTMLInputElement;
    expect(field.value).toBe('60');
    expect(chip('Every hour').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(chip('Every 3 hours'));
    expect(field.value).toBe('180');
    expect(chip('Every 3 hours').getAttribute('aria-pressed')).toBe('true');
    type('input[name="everyMinutes"]', '30');
    expect(chip('Every 30 min').getAttribute('aria-pressed')).toBe('true');
    type('input[name="everyMinutes"]', '180');
    expect(chip('Every 3 hours').getAttribute('aria-pressed')).toBe('true');
  });

  it('starts an edited interval in the user zone when switched to a calendar', async () => {
    await mount(stored({ trigger: { kind: 'every', everyMs: 90_000 } }));
    expect((dialog().querySelector('input[name="everyMinutes"]') as HTMLInputElement).value).toBe('2');
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Calendar' }));
    expect(within(dialog()).getByRole('combobox', { name: 'Time zone' }).textContent).toMatch(/Europe\/Paris$/);
  });

  it('keeps a stored zone the browser does not list as an extra first option', async () => {
    await mount(stored({ trigger: { kind: 'cron', expr: '0 9 * * *', tz: 'Mars/Olympus' } }));
    expect(within(dialog()).getByRole('combobox', { name: 'Time zone' }).textContent).toBe('Mars/Olympus');
    fireEvent.click(within(dialog()).getByRole('combobox', { name: 'Time zone' }));
    expect(screen.getAllByRole('option')[0].textContent).toBe('Mars/Olympus');
    fireEvent.change(screen.getByPlaceholderText('City or UTC offset, e.g. shanghai / +08'), { target: { value: 'shanghai' } });
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['(UTC+08:00) Asia/Shanghai']);
  });
});

describe('what and where to run', () => {
  it('needs a project for an AI task but not for a shell command', async () => {
    await mount();
    type('input[name="name"]', 'Nightly');
    type('textarea[name="command"]', 'make');
    expect(primary().disabled).toBe(false);
    choose('Action', 'AI task');
    type('textarea[name="prompt"]', 'summarise');
    expect(primary().disabled).toBe(true);
    expect(within(dialog()).getByText('required')).toBeTruthy();
    choose('Project', 'api (p_api)');
    expect(primary().disabled).toBe(false);
    choose('Action', 'Shell command');
    choose('Project', 'No project');
    await save();
    expect(createApi.mock.calls[0][2]).toMatchObject({ action: { kind: 'script', projectId: '', command: 'make' } });
  });

  it('offers each project once, by name, and keeps a project no device reports', async () => {
    await mount(stored({ action: { kind: 'ai', projectId: 'p_gone', prompt: 'x', mode: 'plan', sessionMode: 'new' } }));
    const select = within(dialog()).getByRole('combobox', { name: 'Project' });
    expect(select.textContent).toBe('p_gone');
    fireEvent.click(select);
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['p_gone', 'api (p_api)', 'web (p_web)']);
  });

  it('falls back to a typed project id when no device reports projects', async () => {
    await mount(null, [device('n_a', 'Alpha')]);
    expect(within(dialog()).queryByRole('combobox', { name: 'Project' })).toBeNull();
    type('input[name="projectId"]', ' p_x ');
    type('input[name="name"]', 'n');
    type('textarea[name="command"]', 'ls');
    await save();
    expect(createApi.mock.calls[0][2]).toMatchObject({ action: { projectId: 'p_x' } });
  });

  it('sends the ticked devices in the order ticked, and needs at least one', async () => {
    await mount();
    type('input[name="name"]', ' Pull ');
    type('textarea[name="command"]', 'git pull');
    choose('Targets', 'Selected nodes');
    expect(primary().disabled).toBe(true);
    const picker = dialog().querySelector('[data-picker="nodes"]')!;
    expect(picker.textContent).toBe('Alphan_an_bn_b(Offline)');
    fireEvent.click(within(picker as HTMLElement).getByRole('checkbox', { name: /^n_b/ }));
    fireEvent.click(within(picker as HTMLElement).getByRole('checkbox', { name: /^Alpha/ }));
    choose('Targets', 'Selected groups');
    expect(primary().disabled).toBe(true);
    expect(dialog().querySelector('[data-picker="fleets"]')!.textContent).toBe('Lab3 nodes');
    choose('Targets', 'Selected nodes');
    await save();
    expect(JSON.stringify(createApi.mock.calls[0])).toBe(
      JSON.stringify([
        'http://hub.test',
        'tok',
        {
          name: 'Pull',
          trigger: { kind: 'cron', expr: '0 9 * * 1,2,3,4,5', tz: 'Europe/Paris' },
          action: { kind: 'script', projectId: '', command: 'git pull' },
          target: { mode: 'nodes', nodeIds: ['n_b', 'n_a'] },
        },
      ]),
    );
    expect(onSaved).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('shows no device or group to pick as such', async () => {
    await mount(null, []);
    choose('Targets', 'Selected nodes');
    expect(dialog().querySelector('[data-picker="nodes"]')!.textContent).toBe('No nodes yet');
  });
});

describe('saving', () => {
  it('changes a stored schedule with the whole rule, its expression as stored', async () => {
    await mount(stored({ target: { mode: 'fleets', fleetIds: ['f1'] } }));
    type('input[name="name"]', 'Pull 2');
    await save();
    expect(updateApi).toHaveBeenCalledWith('http://hub.test', 'tok', 'sch_1', {
      name: 'Pull 2',
      trigger: { kind: 'cron', expr: '0 9 * * 1-5', tz: 'Asia/Shanghai' },
      action: { kind: 'script', projectId: '', command: 'git pull' },
      target: { mode: 'fleets', fleetIds: ['f1'] },
    });
    expect(createApi).not.toHaveBeenCalled();
  });

  it('keeps the dialog and the form after a refused save, the button enabled again', async () => {
    let refuse!: (e: unknown) => void;
    updateApi.mockImplementation(() => new Promise((_, reject) => (refuse = reject)));
    await mount(stored());
    fireEvent.click(primary());
    expect(primary().textContent).toBe('Working…');
    expect(primary().disabled).toBe(true);
    await act(async () => refuse(Object.assign(new Error('表达式不被支持'), { code: 'bad_request' })));
    expect(dialog().querySelector('.msg-err')!.textContent).toBe('表达式不被支持');
    expect(primary().disabled).toBe(false);
    expect(primary().textContent).toBe('Save');
    expect((dialog().querySelector('input[name="name"]') as HTMLInputElement).value).toBe('Pull');
    expect(onSaved).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('sends nothing when signed out', async () => {
    await mount(stored());
    setHubToken(null);
    await save();
    expect(updateApi).not.toHaveBeenCalled();
  });
});
