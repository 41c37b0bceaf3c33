// Scheduled tasks as data: the schedule the Hub returns, the rule the page sends, the calendar form with
// which users build cron expressions, and the pure logic between them (building, reading and checking
// expressions, time-zone offsets, wording). Nothing here talks to the network or keeps state.

import type { Translate } from '../../i18n';

export type AgentMode = 'auto' | 'interactive' | 'plan' | 'discuss';
export type SessionMode = 'reuse' | 'new';
export type RunStatus = 'running' | 'done' | 'partial' | 'failed' | 'skipped';

export type ScheduleTrigger = { kind: 'cron'; expr: string; tz: string } | { kind: 'every'; everyMs: number };

export type ScheduleAction =
  | { kind: 'script'; projectId: string; command: string }
  | { kind: 'ai'; projectId: string; prompt: string; mode: AgentMode; sessionMode: SessionMode };

export type ScheduleTarget = { mode: 'all' } | { mode: 'nodes'; nodeIds: string[] } | { mode: 'fleets'; fleetIds: string[] };

export interface ScheduleLastRun {
  status: RunStatus | (string & {});
  plannedAt: string;
  okCount: number;
  targets: number;
}

export interface Schedule {
  id: string;
  name: string;
  enabled: boolean;
  trigger: ScheduleTrigger;
  action: ScheduleAction;
  target: ScheduleTarget;
  nextRunAt: string | null;
  lastRun: ScheduleLastRun | null;
}

/** The body of a create or a change: always the whole rule, keys in this order. */
export interface ScheduleRule {
  name: string;
  trigger: ScheduleTrigger;
  action: ScheduleAction;
  target: ScheduleTarget;
}

export type CronFreq = 'minutely' | 'hourly' | 'daily' | 'weekly' | 'monthly' | 'yearly' | 'custom';

export interface CronForm {
  freq: CronFreq;
  minute: number;
  hour: number;
  weekdays: number[];
  monthDays: number[];
  month: number;
  day: number;
  custom: string;
}

export interface ScheduleForm {
  name: string;
  triggerKind: 'cron' | 'every';
  expr: string;
  cron: CronForm;
  tz: string;
  everyMinutes: string;
  actionKind: 'script' | 'ai';
  projectId: string;
  command: string;
  prompt: string;
  mode: AgentMode;
  sessionMode: SessionMode;
  targetMode: 'all' | 'nodes' | 'fleets';
  nodeIds: string[];
  fleetIds: string[];
}

export interface TimeZoneOption {
  value: string;
  label: string;
}

export const DEFAULT_TIME_ZONE = 'Asia/Shanghai';

export const FALLBACK_TIME_ZONES: readonly string[] = [
  'UTC',
  'Asia/Shanghai',
  'Asia/Hong_Kong',
  'Asia/Taipei',
  'Asia/Tokyo',
  'Asia/Seoul',
  'Asia/Singapore',
  'Asia/Bangkok',
  'Asia/Jakarta',
  'Asia/Kolkata',
  'Asia/Dubai',
  'Europe/London',
  'Europe/Paris',
  'Europe/Berlin',
  'Europe/Moscow',
  'America/New_York',
  'America/Chicago',
  'America/Denver',
  'America/Los_Angeles',
  'America/Sao_Paulo',
  'Australia/Sydney',
  'Pacific/Auckland',
];

/** The week as shown and described: Monday first, Sunday last. */
export const WEEKDAY_ORDER: readonly number[] = [1, 2, 3, 4, 5, 6, 0];

export const INTERVAL_PRESETS: readonly number[] = [15, 30, 60, 180, 360, 720];

export const DEFAULT_CRON_FORM: CronForm = Object.freeze({
  freq: 'weekly',
  minute: 0,
  hour: 9,
  weekdays: [1, 2, 3, 4, 5],
  monthDays: [1],
  month: 1,
  day: 1,
  custom: '',
}) as CronForm;

const MINUTE_MS = 60_000;

// ---- time zones ----

export function browserTimeZone(): string {
  try {
    const zone = new Intl.DateTimeFormat().resolvedOptions().timeZone;
    return zone || DEFAULT_TIME_ZONE;
  } catch {
    return DEFAULT_TIME_ZONE;
  }
}

/** The zone's offset from UTC in minutes at `now`, east positive; null when the zone cannot be formatted. */
export function zoneOffsetMinutes(zone: string, now: Date | number = Date.now()): number | null {
  try {
    const instant = Math.floor(new Date(now).getTime() / 1000) * 1000;
    const parts = new Intl.DateTimeFormat('en-US', {
      timeZone: zone,
      hourCycle: 'h23',
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
      second: '2-digit',
    }).formatToParts(new Date(instant));
    const part = (type: string) => Number(parts.find((p) => p.type === type)?.value);
    const [year, month, day, hour, minute, second] = ['year', 'month', 'day', 'hour', 'minute', 'second'].map(part);
    if (![year, month, day, hour, minute, second].every(Number.isFinite)) return null;
    const wall = Date.UTC(year, month - 1, day, hour % 24, minute, second);
    return Math.round((wall - instant) / MINUTE_MS);
  } catch {
    return null;
  }
}

const pad2 = (n: number) => String(n).padStart(2, '0');

export function formatUtcOffset(minutes: number): string {
  const abs = Math.abs(minutes);
  return 'UTC' + (minutes < 0 ? '-' : '+') + pad2(Math.floor(abs / 60)) + ':' + pad2(abs % 60);
}

export function zoneLabel(zone: string, now: Date | number = Date.now()): string {
  const offset = zoneOffsetMinutes(zone, now);
  return offset === null ? zone : `(${formatUtcOffset(offset)}) ${zone}`;
}

function supportedZones(): string[] {
  try {
    const intl = Intl as unknown as { supportedValuesOf?: (key: string) => string[] };
    const list = intl.supportedValuesOf?.('timeZone');
    return Array.isArray(list) && list.length > 0 ? list : [...FALLBACK_TIME_ZONES];
  } catch {
    return [...FALLBACK_TIME_ZONES];
  }
}

/** Every zone the browser knows, in its order (by name), the user's own and UTC always among them. */
export function listTimeZoneOptions(now: Date | number = Date.now()): TimeZoneOption[] {
  const names = supportedZones();
  const own = browserTimeZone();
  if (!names.includes(own)) names.push(own);
  if (!names.includes('UTC')) names.push('UTC');
  const seen = new Set<string>();
  const options: TimeZoneOption[] = [];
  for (const name of names) {
    if (seen.has(name)) continue;
    seen.add(name);
    options.push({ value: name, label: zoneLabel(name, now) });
  }
  return options;
}

// ---- building an expression ----

function clampInt(value: unknown, min: number, max: number, otherwise: number): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  if (!Number.isInteger(n)) return otherwise;
  return Math.min(max, Math.max(min, n));
}

/** Members within the bounds, without repeats, ascending; `fallback` when none is left. */
function cleanList(values: readonly unknown[] | undefined, min: number, max: number, fallback: number): number[] {
  const kept = new Set<number>();
  for (const v of values ?? []) if (typeof v === 'number' && Number.isInteger(v) && v >= min && v <= max) kept.add(v);
  const list = [...kept].sort((a, b) => a - b);
  return list.length > 0 ? list : [fallback];
}

/** The expression of a calendar form; it repairs what it is given rather than failing. Never ranges or steps. */
export function buildCronExpr(form: CronForm): string {
  const minute = clampInt(form.minute, 0, 59, 0);
  const hour = clampInt(form.hour, 0, 23, 0);
  switch (form.freq) {
    case 'minutely':
      return '* * * * *';
    case 'hourly':
      return `${minute} * * * *`;
    case 'daily':
      return `${minute} ${hour} * * *`;
    case 'weekly':
      return `${minute} ${hour} * * ${cleanList(form.weekdays, 0, 6, 1).join(',')}`;
    case 'monthly':
      return `${minute} ${hour} ${cleanList(form.monthDays, 1, 31, 1).join(',')} * *`;
    case 'yearly':
      return `${minute} ${hour} ${clampInt(form.day, 1, 31, 1)} ${clampInt(form.month, 1, 12, 1)} *`;
    case 'custom':
    default:
      return String(form.custom ?? '').trim();
  }
}

// ---- reading an expression back ----

const DIGITS = /^\d+$/;

function readNumber(text: string, min: number, max: number): number | null {
  if (!DIGITS.test(text)) return null;
  const n = Number(text);
  return n >= min && n <= max ? n : null;
}

/** A comma list of numbers and ranges a-b, expanded; null for anything else (steps, stars, names). */
function readList(text: string, min: number, max: number): number[] | null {
  const values = new Set<number>();
  for (const raw of text.split(',')) {
    const item = raw.trim();
    if (item === '' || item.includes('*') || item.includes('/')) return null;
    const dashes = item.split('-');
    if (dashes.length > 2) return null;
    if (dashes.length === 2) {
      const a = readNumber(dashes[0], min, max);
      const b = readNumber(dashes[1], min, max);
      if (a === null || b === null || a > b) return null;
      for (let v = a; v <= b; v++) values.add(v);
    } else {
      const n = readNumber(item, min, max);
      if (n === null) return null;
      values.add(n);
    }
  }
  const list = [...values].sort((a, b) => a - b);
  return list.length > 0 ? list : null;
}

/** The calendar form of an expression; what it does not recognise becomes the custom form holding the text. */
export function parseCronExpr(text: string): CronForm {
  const trimmed = String(text ?? '').trim();
  const fallback: CronForm = { ...DEFAULT_CRON_FORM, weekdays: [...DEFAULT_CRON_FORM.weekdays], monthDays: [...DEFAULT_CRON_FORM.monthDays], freq: 'custom', custom: trimmed };
  const base = { ...fallback, freq: DEFAULT_CRON_FORM.freq, custom: DEFAULT_CRON_FORM.custom };
  const fields = trimmed === '' ? [] : trimmed.split(/\s+/);
  if (fields.length !== 5) return fallback;
  const [mi, ho, dom, mon, dow] = fields;
  if (fields.every((f) => f === '*')) return { ...base, freq: 'minutely' };
  const minute = readNumber(mi, 0, 59);
  if (minute === null) return fallback;
  if (ho === '*' && dom === '*' && mon === '*' && dow === '*') return { ...base, freq: 'hourly', minute };
  const hour = readNumber(ho, 0, 23);
  if (hour === null) return fallback;
  if (dom === '*' && mon === '*' && dow !== '*') {
    const days = readList(dow, 0, 7);
    if (!days) return fallback;
    const weekdays = [...new Set(days.map((d) => (d === 7 ? 0 : d)))].sort((a, b) => a - b);
    return { ...base, freq: 'weekly', minute, hour, weekdays };
  }
  if (dom === '*' && mon === '*' && dow === '*') return { ...base, freq: 'daily', minute, hour };
  if (mon === '*' && dow === '*') {
    const monthDays = readList(dom, 1, 31);
    return monthDays ? { ...base, freq: 'monthly', minute, hour, monthDays } : fallback;
  }
  if (dow === '*') {
    const day = readNumber(dom, 1, 31);
    const month = readNumber(mon, 1, 12);
    return day !== null && month !== null ? { ...base, freq: 'yearly', minute, hour, day, month } : fallback;
  }
  return fallback;
}

// ---- checking an expression ----

const FIELD_BOUNDS: ReadonlyArray<[number, number]> = [
  [0, 59],
  [0, 23],
  [1, 31],
  [1, 12],
  [0, 7],
];

function isValidItem(raw: string, min: number, max: number): boolean {
  const item = raw.trim();
  if (item === '') return false;
  const slashes = item.split('/');
  if (slashes.length > 2) return false;
  if (slashes.length === 2 && !(DIGITS.test(slashes[1]) && Number(slashes[1]) > 0)) return false;
  const base = slashes[0];
  if (base === '*') return true;
  const dashes = base.split('-');
  if (dashes.length > 2) return false;
  if (dashes.length === 2) {
    const a = readNumber(dashes[0], min, max);
    const b = readNumber(dashes[1], min, max);
    return a !== null && b !== null && a <= b;
  }
  return readNumber(base, min, max) !== null;
}

/** Five fields of numbers, ranges, lists, stars and steps within their bounds; no names or dialect letters. */
export function isValidCronExpr(text: string): boolean {
  const trimmed = String(text ?? '').trim();
  if (trimmed === '') return false;
  const fields = trimmed.split(/\s+/);
  if (fields.length !== 5) return false;
  return fields.every((field, i) => field.split(',').every((item) => isValidItem(item, FIELD_BOUNDS[i][0], FIELD_BOUNDS[i][1])));
}

// ---- wording ----

const timeText = (hour: number, minute: number) => `${pad2(hour)}:${pad2(minute)}`;

export function describeCron(form: CronForm, t: Translate): string {
  const minute = clampInt(form.minute, 0, 59, 0);
  const hour = clampInt(form.hour, 0, 23, 0);
  const time = timeText(hour, minute);
  switch (form.freq) {
    case 'minutely':
      return t('sched.cronMinutely');
    case 'hourly':
      return t('sched.cronHourly', { minute });
    case 'daily':
      return t('sched.cronDaily', { time });
    case 'weekly': {
      const chosen = cleanList(form.weekdays, 0, 6, 1);
      const days = WEEKDAY_ORDER.filter((d) => chosen.includes(d))
        .map((d) => t(`sched.wd${d}`))
        .join(', ');
      return t('sched.cronWeekly', { days, time });
    }
    case 'monthly':
      return t('sched.cronMonthly', { days: cleanList(form.monthDays, 1, 31, 1).join(', '), time });
    case 'yearly':
      return t('sched.cronYearly', { date: `${clampInt(form.month, 1, 12, 1)}/${clampInt(form.day, 1, 31, 1)}`, time });
    case 'custom':
    default:
      return String(form.custom ?? '').trim();
  }
}

export function describeEvery(minutes: number, t: Translate): string {
  const n = Math.max(1, Math.round(Number.isFinite(minutes) ? minutes : 1));
  return n >= 60 && n % 60 === 0 ? t('sched.everyHours', { n: n / 60 }) : t('sched.everyValue', { n });
}

/** Whole minutes of an interval, at least one: how a stored interval is shown and edited. */
export function everyMsToMinutes(everyMs: number): number {
  return Math.max(1, Math.round((Number(everyMs) || 0) / MINUTE_MS));
}

// ---- the form ----

export const EMPTY_SCHEDULE_FORM: ScheduleForm = Object.freeze({
  name: '',
  triggerKind: 'cron',
  expr: buildCronExpr(DEFAULT_CRON_FORM),
  cron: DEFAULT_CRON_FORM,
  tz: DEFAULT_TIME_ZONE,
  everyMinutes: '60',
  actionKind: 'script',
  projectId: '',
  command: '',
  prompt: '',
  mode: 'auto',
  sessionMode: 'reuse',
  targetMode: 'all',
  nodeIds: [],
  fleetIds: [],
}) as ScheduleForm;

export function withCron(form: ScheduleForm, cron: CronForm): ScheduleForm {
  return { ...form, cron, expr: buildCronExpr(cron) };
}

export function scheduleToForm(s: Schedule): ScheduleForm {
  const { trigger, action, target } = s;
  const expr = trigger.kind === 'cron' ? trigger.expr : EMPTY_SCHEDULE_FORM.expr;
  return {
    name: s.name,
    triggerKind: trigger.kind,
    expr,
    cron: parseCronExpr(expr),
    tz: trigger.kind === 'cron' ? trigger.tz : DEFAULT_TIME_ZONE,
    everyMinutes: trigger.kind === 'every' ? String(everyMsToMinutes(trigger.everyMs)) : '60',
    actionKind: action.kind,
    projectId: action.projectId ?? '',
    command: action.kind === 'script' ? action.command : '',
    prompt: action.kind === 'ai' ? action.prompt : '',
    mode: action.kind === 'ai' ? action.mode || 'auto' : 'auto',
    sessionMode: action.kind === 'ai' ? action.sessionMode || 'reuse' : 'reuse',
    targetMode: target.mode,
    nodeIds: target.mode === 'nodes' ? [...target.nodeIds] : [],
    fleetIds: target.mode === 'fleets' ? [...target.fleetIds] : [],
  };
}

/** The interval in minutes as sent: 60 for nothing readable, at least 1, fractions kept. */
function everyMinutesOf(text: string): number {
  const m = Number(text);
  if (!m) return 60; // 0, blank and letters alike
  return m < 1 ? 1 : m;
}

export function formToSchedule(form: ScheduleForm): ScheduleRule {
  const trigger: ScheduleTrigger =
    form.triggerKind === 'cron'
      ? { kind: 'cron', expr: form.expr.trim(), tz: form.tz.trim() }
      : { kind: 'every', everyMs: everyMinutesOf(form.everyMinutes) * MINUTE_MS };
  const projectId = form.projectId.trim();
  const action: ScheduleAction =
    form.actionKind === 'script'
      ? { kind: 'script', projectId, command: form.command.trim() }
      : { kind: 'ai', projectId, prompt: form.prompt.trim(), mode: form.mode, sessionMode: form.sessionMode };
  const target: ScheduleTarget =
    form.targetMode === 'nodes'
      ? { mode: 'nodes', nodeIds: [...form.nodeIds] }
      : form.targetMode === 'fleets'
        ? { mode: 'fleets', fleetIds: [...form.fleetIds] }
        : { mode: 'all' };
  return { name: form.name.trim(), trigger, action, target };
}

export function isScheduleFormValid(form: ScheduleForm): boolean {
  if (!form.name.trim()) return false;
  if (form.actionKind === 'script' ? !form.command.trim() : !form.prompt.trim()) return false;
  if (form.actionKind === 'ai' && !form.projectId.trim()) return false;
  if (form.triggerKind === 'cron' && (!form.tz.trim() || !isValidCronExpr(form.expr))) return false;
  if (form.targetMode === 'nodes') return form.nodeIds.length > 0;
  if (form.targetMode === 'fleets') return form.fleetIds.length > 0;
  return form.targetMode === 'all';
}
