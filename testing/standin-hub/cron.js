// Five-field cron expressions read in an IANA time zone: which minutes they name, and the next such
// minute after an instant. The grammar is the one the web page checks: numbers, ranges a-b, lists, "*"
// and steps "/n"; weekday 7 is Sunday. When both the day of the month and the day of the week are
// restricted, a day matching either runs (the usual cron rule).

const BOUNDS = [
  [0, 59],
  [0, 23],
  [1, 31],
  [1, 12],
  [0, 7],
];
const DIGITS = /^\d+$/;
const MINUTE = 60_000;
const SEARCH_LIMIT_MS = 5 * 366 * 24 * 60 * MINUTE;

function number(text, min, max) {
  if (!DIGITS.test(text)) return null;
  const n = Number(text);
  return n >= min && n <= max ? n : null;
}

function field(text, min, max) {
  const values = new Set();
  for (const raw of text.split(',')) {
    const item = raw.trim();
    const [base, stepText, extra] = item.split('/');
    if (item === '' || extra !== undefined) return null;
    let step = 1;
    if (stepText !== undefined) {
      if (!DIGITS.test(stepText) || Number(stepText) <= 0) return null;
      step = Number(stepText);
    }
    let from;
    let to;
    if (base === '*') [from, to] = [min, max];
    else {
      const ends = base.split('-');
      if (ends.length > 2) return null;
      from = number(ends[0], min, max);
      to = ends.length === 2 ? number(ends[1], min, max) : stepText !== undefined ? max : from;
      if (from === null || to === null || from > to) return null;
    }
    for (let v = from; v <= to; v += step) values.add(v);
  }
  return values;
}

/** The parsed expression, or null when it is not a valid five-field expression. */
export function parseCron(expr) {
  const parts = String(expr ?? '').trim().split(/\s+/);
  if (parts.length !== 5) return null;
  const sets = parts.map((p, i) => field(p, ...BOUNDS[i]));
  if (sets.some((s) => s === null)) return null;
  const [minutes, hours, days, months, weekdays] = sets;
  if (weekdays.has(7)) weekdays.add(0);
  return { minutes, hours, days, months, weekdays, anyDay: parts[2].startsWith('*'), anyWeekday: parts[4].startsWith('*') };
}

export function isValidZone(tz) {
  try {
    new Intl.DateTimeFormat('en-US', { timeZone: tz });
    return typeof tz === 'string' && tz.trim() !== '';
  } catch {
    return false;
  }
}

const formatters = new Map();
const WEEKDAYS = { Sun: 0, Mon: 1, Tue: 2, Wed: 3, Thu: 4, Fri: 5, Sat: 6 };

/** The wall clock of an instant in a zone. */
function wallClock(tz, ms) {
  let f = formatters.get(tz);
  if (!f) {
    f = new Intl.DateTimeFormat('en-US', { timeZone: tz, hourCycle: 'h23', month: 'numeric', day: 'numeric', hour: 'numeric', minute: 'numeric', weekday: 'short' });
    formatters.set(tz, f);
  }
  const parts = Object.fromEntries(f.formatToParts(new Date(ms)).map((p) => [p.type, p.value]));
  return { month: Number(parts.month), day: Number(parts.day), hour: Number(parts.hour) % 24, minute: Number(parts.minute), weekday: WEEKDAYS[parts.weekday] };
}

function dayMatches(c, w) {
  const byDay = c.days.has(w.day);
  const byWeekday = c.weekdays.has(w.weekday);
  if (c.anyDay || c.anyWeekday) return byDay && byWeekday;
  return byDay || byWeekday;
}

/**
 * The first whole minute after `afterMs` that the expression names in the zone, or null when there is
 * none within five years (such as the 31st of February). Whole days and hours that cannot match are
 * skipped at once, so the search stays short.
 */
export function nextCronTime(expr, tz, afterMs) {
  const c = parseCron(expr);
  if (!c || !isValidZone(tz)) return null;
  let t = Math.floor(afterMs / MINUTE) * MINUTE + MINUTE;
  const limit = afterMs + SEARCH_LIMIT_MS;
  while (t <= limit) {
    const w = wallClock(tz, t);
    if (!c.months.has(w.month) || !dayMatches(c, w)) t += (24 * 60 - (w.hour * 60 + w.minute)) * MINUTE;
    else if (!c.hours.has(w.hour)) t += (60 - w.minute) * MINUTE;
    else if (!c.minutes.has(w.minute)) t += MINUTE;
    else return t;
  }
  return null;
}
