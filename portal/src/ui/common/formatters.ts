// Token counts and times as the node dialogs and the console show them.

/** 128000 → "128K", 1500000 → "1.5M", 999 → "999": one decimal only when the quotient is not whole. */
export function formatTokenCount(n: number): string {
  const scaled = (value: number, unit: string) => (Number.isInteger(value) ? String(value) : value.toFixed(1)) + unit;
  if (n >= 1_000_000) return scaled(n / 1_000_000, 'M');
  if (n >= 1_000) return scaled(n / 1_000, 'K');
  return String(n);
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** "2024-05-01 09:07" in local time; the empty text stays empty and what does not parse is returned as it is. */
export function formatDateTime(iso: string | null | undefined): string {
  if (!iso) return '';
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return iso;
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())} ${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

/** The page's language: its lang attribute, else the browser's, else simplified Chinese. */
export function pageLanguage(): string {
  if (typeof document !== 'undefined' && document.documentElement.lang) return document.documentElement.lang;
  if (typeof navigator !== 'undefined' && navigator.language) return navigator.language;
  return 'zh-CN';
}

type AgoWords = readonly [now: string, s: string, m: string, h: string, d: string];

const AGO: Record<'zhHant' | 'zh' | 'ja' | 'ko' | 'es' | 'en', AgoWords> = {
  zhHant: ['剛剛', '{n}秒前', '{n}分鐘前', '{n}小時前', '{n}天前'],
  zh: ['刚刚', '{n}秒前', '{n}分前', '{n}小时前', '{n}天前'],
  ja: ['たった今', '{n}秒前', '{n}分前', '{n}時間前', '{n}日前'],
  ko: ['방금 전', '{n}초 전', '{n}분 전', '{n}시간 전', '{n}일 전'],
  es: ['ahora mismo', 'hace {n} s', 'hace {n} min', 'hace {n} h', 'hace {n} d'],
  en: ['just now', '{n}s ago', '{n}m ago', '{n}h ago', '{n}d ago'],
};

function agoWords(language: string): AgoWords {
  const lang = language.toLowerCase().replace(/_/g, '-');
  if (lang.startsWith('zh')) return /^zh-(tw|hk|mo)(-|$)/.test(lang) || lang.includes('hant') ? AGO.zhHant : AGO.zh;
  if (lang.startsWith('ja')) return AGO.ja;
  if (lang.startsWith('ko')) return AGO.ko;
  if (lang.startsWith('es')) return AGO.es;
  return AGO.en;
}

/** "3分前": how long ago a time stamp was; a time in the future counts as now. */
export function timeAgo(ms: number, now: number = Date.now(), language: string = pageLanguage()): string {
  if (!Number.isFinite(ms)) return '';
  const words = agoWords(language);
  const elapsed = Math.max(0, now - ms);
  const fill = (text: string, n: number) => text.replace('{n}', String(Math.floor(n)));
  if (elapsed < 1_000) return words[0];
  if (elapsed < 60_000) return fill(words[1], elapsed / 1_000);
  if (elapsed < 3_600_000) return fill(words[2], elapsed / 60_000);
  if (elapsed < 86_400_000) return fill(words[3], elapsed / 3_600_000);
  return fill(words[4], elapsed / 86_400_000);
}

// One format per language: a list of times (every row's tooltip) would otherwise build the locale's date
// tables once per row.
const fullDateFormats = new Map<string, Intl.DateTimeFormat>();
function fullDateFormat(language: string): Intl.DateTimeFormat {
  let format = fullDateFormats.get(language);
  if (!format) fullDateFormats.set(language, (format = new Intl.DateTimeFormat(language, { dateStyle: 'full', timeStyle: 'short' })));
  return format;
}

/** The platform's long date with a short time, or `formatDateTime` when it does not know the language. */
export function formatFullDate(ms: number, language: string = pageLanguage()): string {
  try {
    return fullDateFormat(language).format(ms);
  } catch {
    return formatDateTime(new Date(ms).toISOString());
  }
}
