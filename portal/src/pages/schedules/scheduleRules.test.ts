import { afterEach, describe, expect, it, vi } from 'vitest';
import { translate, type Translate } from '../../i18n';
import { en } from '../../i18n/en';
import { zh } from '../../i18n/zh';
import {
  buildCronExpr,
  DEFAULT_CRON_FORM,
  describeCron,
  describeEvery,
  EMPTY_SCHEDULE_FORM,
  formatUtcOffset,
  formToSchedule,
  isScheduleFormValid,
  isValidCronExpr,
  listTimeZoneOptions,
  parseCronExpr,
  scheduleToForm,
  withCron,
  zoneLabel,
  zoneOffsetMinutes,
  type CronForm,
  type Schedule,
  type ScheduleForm,
} from './scheduleRules';

// Every instant below is explicit, so the answers do not depend on the machine's zone or clock.
const tEn: Translate = (key, vars) => translate(en, key, vars);
const tZh: Translate = (key, vars) => translate(zh, key, vars);
const cron = (over: Partial<CronForm>): CronForm => ({ ...DEFAULT_CRON_FORM, ...over });
const form = (over: Partial<ScheduleForm>): ScheduleForm => ({ ...EMPTY_SCHEDULE_FORM, name: 'n', command: 'ls', ...over });

afterEach(() => vi.restoreAllMocks());

describe('building and reading expressions', () => {
  it.each<[string, Partial<CronForm>, string]>([
    ['the default form', {}, '0 9 * * 1,2,3,4,5'],
    ['minutely', { freq: 'minutely', minute: 30 }, '* * * * *'],
    ['hourly', { freq: 'hourly', minute: 15, hour: 3 }, '15 * * * *'],
    ['daily', { freq: 'daily', minute: 5, hour: 9 }, '5 9 * * *'],
    ['weekly with repeats and strays', { weekdays: [5, 1, 1, 9, -1] }, '0 9 * * 1,5'],
    ['weekly with no day', { weekdays: [] }, '0 9 * * 1'],
    ['monthly', { freq: 'monthly', monthDays: [15, 1, 32] }, '0 9 1,15 * *'],
    ['monthly with no day', { freq: 'monthly', monthDays: [] }, '0 9 1 * *'],
    ['yearly', { freq: 'yearly', month: 12, day: 25 }, '0 9 25 12 *'],
    ['yearly clamped', { freq: 'yearly', month: 13, day: 0, minute: 75, hour: -2 }, '59 0 1 12 *'],
    ['non-integers', { freq: 'yearly', month: 2.5, day: Number.NaN, minute: 1.5, hour: Number.NaN }, '0 0 1 1 *'],
    ['custom trimmed', { freq: 'custom', custom: '  */5 * * * * ' }, '*/5 * * * *'],
  ])('builds %s', (_name, over, expr) => {
    expect(buildCronExpr(cron(over))).toBe(expr);
  });

  it.each<[string, Partial<CronForm>]>([
    ['0 9 * * 1,2,3,4,5', { freq: 'weekly', minute: 0, hour: 9, weekdays: [1, 2, 3, 4, 5] }],
    ['0 9 * * 1-5', { freq: 'weekly', weekdays: [1, 2, 3, 4, 5] }],
    ['30 8 * * 0,7', { freq: 'weekly', minute: 30, hour: 8, weekdays: [0] }],
    ['0 9 * * 1-3,5', { freq: 'weekly', weekdays: [1, 2, 3, 5] }],
    ['0 9 * * 7', { freq: 'weekly', weekdays: [0] }],
    ['* * * * *', { freq: 'minutely' }],
    ['15 * * * *', { freq: 'hourly', minute: 15, hour: 9 }],
    ['0 9 * * *', { freq: 'daily', minute: 0, hour: 9 }],
    ['  5   23 * * * ', { freq: 'daily', minute: 5, hour: 23 }],
    ['0 9 1,15 * *', { freq: 'monthly', monthDays: [1, 15] }],
    ['0 9 1-3 * *', { freq: 'monthly', monthDays: [1, 2, 3] }],
    ['0 9 25 12 *', { freq: 'yearly', day: 25, month: 12 }],
    ['007 09 * * *', { freq: 'daily', minute: 7, hour: 9 }],
  ])('reads %j', (expr, expected) => {
    expect(parseCronExpr(expr)).toMatchObject({ ...expected, custom: '' });
  });

  it.each([
    '*/5 * * * *',
    '0 */2 * * *',
    '0 9 * 12 *',
    '0 9 1 * 1',
    '0 9 L * *',
    '0 9 * * MON',
    '0 9 * * 5-1',
    '0 9 * * 1--2',
    '0 9 * * 1,,2',
    '60 * * * *',
    '0 24 * * *',
    '-1 9 * * *',
    '0 9 * *',
    '0 9 * * * *',
    '',
  ])('keeps %j as custom text', (expr) => {
    const read = parseCronExpr(expr);
    expect(read.freq).toBe('custom');
    expect(read.custom).toBe(expr.trim());
    expect(read.hour).toBe(9);
  });

  it('reads back every frequency the builder makes', () => {
    const forms: Partial<CronForm>[] = [
      { freq: 'minutely' },
      { freq: 'hourly', minute: 42 },
      { freq: 'daily', minute: 1, hour: 2 },
      { freq: 'weekly', minute: 3, hour: 4, weekdays: [0, 6] },
      { freq: 'monthly', minute: 5, hour: 6, monthDays: [31, 2] },
      { freq: 'yearly', minute: 7, hour: 8, month: 2, day: 31 },
    ];
    for (const over of forms) {
      const built = buildCronExpr(cron(over));
      expect(buildCronExpr(parseCronExpr(built)), built).toBe(built);
      expect(parseCronExpr(built).freq).toBe(over.freq);
    }
  });
});

describe('isValidCronExpr', () => {
  it.each(['*/15 * * * *', '0 9 * * 1-5', '0 0 1,15 * *', '5/15 * * * *', '0 9 * * 7', '00 09 01 01 0', '1-5/2 * * * *', ' 0  9 * * * '])(
    'accepts %j',
    (expr) => expect(isValidCronExpr(expr)).toBe(true),
  );
  it.each([
    '60 * * * *',
    '0 24 * * *',
    '0 0 0 * *',
    '0 0 * 13 *',
    '0 0 * * 8',
    '5-3 * * * *',
    '*/0 * * * *',
    '1/2/3 * * * *',
    '1-2-3 * * * *',
    '0 9 * * MON',
    '0 9 * JAN *',
    '0 9 ? * *',
    '0 9 L * *',
    '0 9 * * 1#2',
    '0 0 1,,15 * *',
    '0 0 1, * *',
    '* * * *',
    '* * * * * *',
    '*/x * * * *',
    '-1 * * * *',
    '',
  ])('rejects %j', (expr) => expect(isValidCronExpr(expr)).toBe(false));
});

describe('wording', () => {
  it.each<[Partial<CronForm>, string, string]>([
    [{ freq: 'minutely' }, 'Every minute', '每分钟'],
    [{ freq: 'hourly', minute: 5 }, 'Every hour at minute 5', '每小时第 5 分钟'],
    [{ freq: 'daily', hour: 9, minute: 5 }, 'Every day at 09:05', '每天 09:05'],
    [{ freq: 'weekly', weekdays: [0, 5, 1] }, 'Mon, Fri, Sun at 09:00', '周一, 周五, 周日 09:00'],
    [{ freq: 'weekly', weekdays: [] }, 'Mon at 09:00', '周一 09:00'],
    [{ freq: 'monthly', monthDays: [15, 1], hour: 18, minute: 30 }, 'Every month on day 1, 15 at 18:30', '每月 1, 15 号 18:30'],
    [{ freq: 'monthly', monthDays: [] }, 'Every month on day 1 at 09:00', '每月 1 号 09:00'],
    [{ freq: 'yearly', month: 12, day: 25 }, 'Every year on 12/25 at 09:00', '每年 12/25 09:00'],
    [{ freq: 'custom', custom: ' */5 * * * * ' }, '*/5 * * * *', '*/5 * * * *'],
  ])('describes %j', (over, english, chinese) => {
    expect(describeCron(cron(over), tEn)).toBe(english);
    expect(describeCron(cron(over), tZh)).toBe(chinese);
  });

  it.each([
    [90, 'Every 90 min'],
    [120, 'Every 2 hours'],
    [60, 'Every hour'],
    [1.5, 'Every 2 min'],
    [0, 'Every 1 min'],
    [-5, 'Every 1 min'],
    [30, 'Every 30 min'],
  ])('describes an interval of %d minutes', (minutes, text) => {
    expect(describeEvery(minutes, tEn)).toBe(text);
  });
});

describe('time zones', () => {
  const january = Date.UTC(2026, 0, 15, 12, 0, 0, 999);
  const july = Date.UTC(2026, 6, 15, 12, 0, 0);

  it.each<[string, number, number | null]>([
    ['UTC', january, 0],
    ['Asia/Shanghai', january, 480],
    ['Asia/Kolkata', january, 330],
    ['Asia/Kathmandu', january, 345],
    ['America/New_York', january, -300],
    ['America/New_York', july, -240],
    ['America/St_Johns', january, -210],
    ['Europe/London', july, 60],
    ['No/Such_Zone', january, null],
  ])('%s has the offset it has at that moment', (zone, at, offset) => {
    expect(zoneOffsetMinutes(zone, at)).toBe(offset);
  });

  it.each([
    [330, 'UTC+05:30'],
    [-300, 'UTC-05:00'],
    [0, 'UTC+00:00'],
    [345, 'UTC+05:45'],
    [-210, 'UTC-03:30'],
  ])('formats %d minutes as %s', (minutes, text) => expect(formatUtcOffset(minutes)).toBe(text));

  it('labels a zone with its offset, or with its bare name when unknown', () => {
    expect(zoneLabel('Asia/Kolkata', january)).toBe('(UTC+05:30) Asia/Kolkata');
    expect(zoneLabel('No/Such_Zone', january)).toBe('No/Such_Zone');
  });

  function fakeBrowser(zones: string[] | null, own: string | null) {
    const intl = Intl as unknown as { supportedValuesOf?: (k: string) => string[] };
    if (zones === null) vi.spyOn(intl, 'supportedValuesOf').mockImplementation(() => {
      throw new Error('unsupported');
    });
    else vi.spyOn(intl, 'supportedValuesOf').mockReturnValue(zones);
    const Real = Intl.DateTimeFormat;
    // A constructor, since the module calls it with `new`: zone-less formatters report `own` as their zone.
    vi.spyOn(Intl, 'DateTimeFormat').mockImplementation(function (locale?: string, options?: Intl.DateTimeFormatOptions) {
      const real = new Real(locale, options);
      if (options?.timeZone) return real;
      return { resolvedOptions: () => ({ ...real.resolvedOptions(), timeZone: own ?? undefined }) } as Intl.DateTimeFormat;
    } as unknown as typeof Intl.DateTimeFormat);
  }

  it.each<[string, string[] | null, string | null, string[]]>([
    ["own zone missing: last but one, before UTC", ['Asia/Tokyo', 'Europe/Paris'], 'America/Chicago', ['Asia/Tokyo', 'Europe/Paris', 'America/Chicago', 'UTC']],
    ['own zone missing, UTC listed: last', ['UTC', 'Asia/Tokyo'], 'America/Chicago', ['UTC', 'Asia/Tokyo', 'America/Chicago']],
    ['repeats dropped, order kept (not by offset)', ['Pacific/Auckland', 'Asia/Tokyo', 'Asia/Tokyo', 'UTC'], 'Asia/Tokyo', ['Pacific/Auckland', 'Asia/Tokyo', 'UTC']],
    ['no browser zone: the default zone', ['UTC'], null, ['UTC', 'Asia/Shanghai']],
  ])('lists zones: %s', (_name, zones, own, values) => {
    fakeBrowser(zones, own);
    const options = listTimeZoneOptions(january);
    expect(options.map((o) => o.value)).toEqual(values);
    expect(options.find((o) => o.value === 'UTC')?.label).toBe('(UTC+00:00) UTC');
  });

  it('falls back to the fixed list when the browser cannot list zones', () => {
    fakeBrowser(null, 'Asia/Shanghai');
    const values = listTimeZoneOptions(january).map((o) => o.value);
    expect(values).toHaveLength(22);
    expect(values.slice(0, 3)).toEqual(['UTC', 'Asia/Shanghai', 'Asia/Hong_Kong']);
    expect(values.at(-1)).toBe('Pacific/Auckland');
  });
});

describe('schedules and the form', () => {
  const stored = (over: Partial<Schedule>): Schedule => ({
    id: 's1',
    name: 'Pull',
    enabled: true,
    trigger: { kind: 'cron', expr: '0 9 * * 1-5', tz: 'Asia/Shanghai' },
    action: { kind: 'script', projectId: 'p1', command: 'git pull' },
    target: { mode: 'nodes', nodeIds: ['b', 'a'] },
    nextRunAt: null,
    lastRun: null,
    ...over,
  });

  it('opens a calendar schedule with its expression as stored and saves it unchanged', () => {
    const f = scheduleToForm(stored({}));
    expect(f).toMatchObject({ triggerKind: 'cron', expr: '0 9 * * 1-5', tz: 'Asia/Shanghai', everyMinutes: '60', command: 'git pull', nodeIds: ['b', 'a'] });
    expect(f.cron).toMatchObject({ freq: 'weekly', weekdays: [1, 2, 3, 4, 5] });
    const rule = formToSchedule(f);
    expect(JSON.stringify(rule)).toBe(
      JSON.stringify({
        name: 'Pull',
        trigger: { kind: 'cron', expr: '0 9 * * 1-5', tz: 'Asia/Shanghai' },
        action: { kind: 'script', projectId: 'p1', command: 'git pull' },
        target: { mode: 'nodes', nodeIds: ['b', 'a'] },
      }),
    );
  });

  it('opens an interval and an AI task', () => {
    const f = scheduleToForm(
      stored({
        trigger: { kind: 'every', everyMs: 90_000 },
        action: { kind: 'ai', projectId: 'p2', prompt: 'check', mode: 'plan', sessionMode: 'new' },
        target: { mode: 'fleets', fleetIds: ['f1'] },
      }),
    );
    expect(f).toMatchObject({ triggerKind: 'every', everyMinutes: '2', expr: '0 9 * * 1,2,3,4,5', tz: 'Asia/Shanghai', prompt: 'check', command: '', mode: 'plan', sessionMode: 'new', fleetIds: ['f1'], nodeIds: [] });
    expect(describeEvery(90_000 / 60_000, tEn)).toBe('Every 2 min');
  });

  it.each([
    ['0', 3_600_000],
    ['', 3_600_000],
    ['abc', 3_600_000],
    ['-3', 60_000],
    ['0.5', 60_000],
    ['1.5', 90_000],
    ['180', 10_800_000],
  ])('sends an interval typed as %j as %d ms', (typed, ms) => {
    expect(formToSchedule(form({ triggerKind: 'every', everyMinutes: typed })).trigger).toEqual({ kind: 'every', everyMs: ms });
  });

  it('sends only the chosen kinds, trimmed, in key order', () => {
    const rule = formToSchedule(
      form({ name: ' N ', actionKind: 'ai', prompt: ' do it ', projectId: ' p ', command: 'ignored', mode: 'discuss', targetMode: 'fleets', fleetIds: ['g2', 'g1'], nodeIds: ['x'], expr: ' * * * * * ', tz: ' UTC ' }),
    );
    expect(JSON.stringify(rule)).toBe(
      JSON.stringify({
        name: 'N',
        trigger: { kind: 'cron', expr: '* * * * *', tz: 'UTC' },
        action: { kind: 'ai', projectId: 'p', prompt: 'do it', mode: 'discuss', sessionMode: 'reuse' },
        target: { mode: 'fleets', fleetIds: ['g2', 'g1'] },
      }),
    );
    expect(formToSchedule(form({ targetMode: 'all', nodeIds: ['x'] })).target).toEqual({ mode: 'all' });
    expect(formToSchedule(form({})).action).toEqual({ kind: 'script', projectId: '', command: 'ls' });
  });

  it('withCron rebuilds the expression from the calendar form', () => {
    const f = withCron(scheduleToForm(stored({})), cron({ weekdays: [1, 2, 3, 4, 5, 6] }));
    expect(f.expr).toBe('0 9 * * 1,2,3,4,5,6');
  });

  it.each<[string, Partial<ScheduleForm>, boolean]>([
    ['a complete shell command without a project', {}, true],
    ['a blank name', { name: '  ' }, false],
    ['a blank command', { command: ' ' }, false],
    ['an AI task without a project', { actionKind: 'ai', prompt: 'p', projectId: ' ' }, false],
    ['an AI task with a project', { actionKind: 'ai', prompt: 'p', projectId: 'p1' }, true],
    ['an AI task without a prompt', { actionKind: 'ai', prompt: '', projectId: 'p1' }, false],
    ['a cleared zone', { tz: ' ' }, false],
    ['a bad expression', { expr: '0 9 * * MON' }, false],
    ['an interval ignores a bad expression and zone', { triggerKind: 'every', expr: 'x', tz: '', everyMinutes: '' }, true],
    ['nodes with none ticked', { targetMode: 'nodes' }, false],
    ['nodes ticked', { targetMode: 'nodes', nodeIds: ['a'] }, true],
    ['groups with none ticked', { targetMode: 'fleets', nodeIds: ['a'] }, false],
    ['groups ticked', { targetMode: 'fleets', fleetIds: ['g'] }, true],
  ])('form validity: %s', (_name, over, valid) => {
    expect(isScheduleFormValid(form(over))).toBe(valid);
  });
});
