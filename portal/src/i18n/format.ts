// Placeholder substitution for dictionary texts: "{name}" is replaced by the variable of that name, and
// "{name|one:# file|other:# files}" picks the form that the language's plural rules give for the number
// (languages without plural forms simply write "{name} 个文件"). Inside a form "#" is the number written
// the language's way. A form may not hold "|", "{" or "}"; "other" is the form used when the language's
// category has none of its own.

export type I18nVars = Readonly<Record<string, string | number | boolean | null | undefined>>;

const PLACEHOLDER = /\{([^{}]+)\}/g;

const pluralRules = new Map<string, Intl.PluralRules>();
const numberFormats = new Map<string, Intl.NumberFormat>();

function cached<T>(map: Map<string, T>, locale: string, make: (locale: string) => T): T {
  let value = map.get(locale);
  if (!value) {
    try {
      value = make(locale);
    } catch {
      // An unknown tag: the rules of English are the fallback of language detection too.
      value = make('en');
    }
    map.set(locale, value);
  }
  return value;
}

/** The plural category of a number in a language: "one", "few", "many", "other"... */
export function pluralCategory(n: number, locale = 'en'): Intl.LDMLPluralRule {
  return cached(pluralRules, locale, (l) => new Intl.PluralRules(l)).select(n);
}

/** A number as the language writes it (digit grouping, decimal sign). */
export function formatNumber(n: number, locale = 'en'): string {
  return cached(numberFormats, locale, (l) => new Intl.NumberFormat(l, { maximumFractionDigits: 2 })).format(n);
}

/** The form of "one:# file|other:# files" for the value; a value that is not a number takes "other". */
function pluralForm(forms: string, value: unknown, locale: string | undefined): string {
  const byCategory = new Map<string, string>();
  for (const part of forms.split('|')) {
    const colon = part.indexOf(':');
    if (colon > 0) byCategory.set(part.slice(0, colon).trim(), part.slice(colon + 1));
  }
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  const category = Number.isFinite(n) ? pluralCategory(n, locale) : 'other';
  const form = byCategory.get(category) ?? byCategory.get('other') ?? '';
  return form.replace(/#/g, Number.isFinite(n) ? formatNumber(n, locale) : String(value));
}

/**
 * Replaces each "{name}" (or plural block "{name|...}") whose name is among the variables; other braces
 * stay. One pass over the original text, so a value that itself contains braces (a chat called "{n}") is
 * inserted as it is and never substituted again. `locale` chooses the plural rules and number writing.
 */
export function formatText(text: string, vars?: I18nVars, locale?: string): string {
  if (!vars) return text;
  return text.replace(PLACEHOLDER, (whole, inner: string) => {
    const bar = inner.indexOf('|');
    const name = bar < 0 ? inner : inner.slice(0, bar);
    if (!Object.prototype.hasOwnProperty.call(vars, name)) return whole;
    return bar < 0 ? String(vars[name]) : pluralForm(inner.slice(bar + 1), vars[name], locale);
  });
}

/** The placeholder names of a text (a plural block counts by its name), sorted and without repeats. */
export function placeholderNames(text: string): string[] {
  const names = new Set<string>();
  for (const m of text.matchAll(PLACEHOLDER)) names.add(m[1].split('|')[0]);
  return [...names].sort();
}

/** The plural blocks of a text that lack an "other" form: a mistake a dictionary test looks for. */
export function pluralBlocksWithoutOther(text: string): string[] {
  return [...text.matchAll(PLACEHOLDER)]
    .map((m) => m[1])
    .filter((inner) => inner.includes('|') && !inner.split('|').slice(1).some((f) => f.trim().startsWith('other:')));
}

/**
 * The dictionary's text for the key, or the key itself when the dictionary lacks it (a missing text
 * shows up as its key rather than as another language), with the variables filled in.
 */
export function translate(dict: Readonly<Record<string, string>>, key: string, vars?: I18nVars, locale?: string): string {
  const text = Object.prototype.hasOwnProperty.call(dict, key) ? dict[key] : key;
  return formatText(text, vars, locale);
}
