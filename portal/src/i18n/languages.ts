// The six interface languages, their locales and the choice of one at start-up. No React here: the inline
// boot script of the entry page and the bubble page use the same rules.

export type Lang = 'zh' | 'en' | 'zh-TW' | 'ja' | 'ko' | 'es';

/** Where the chosen language is kept; the bubble window reads the same key. */
export const LANG_STORAGE_KEY = 'vyagent.portal.lang';

export const LANGUAGE_OPTIONS: ReadonlyArray<{ value: Lang; label: string }> = [
  { value: 'zh', label: '简体中文' },
  { value: 'en', label: 'English' },
  { value: 'zh-TW', label: '繁體中文' },
  { value: 'ja', label: '日本語' },
  { value: 'ko', label: '한국어' },
  { value: 'es', label: 'Español' },
];

const LOCALES: Record<Lang, string> = {
  zh: 'zh-CN',
  en: 'en-US',
  'zh-TW': 'zh-TW',
  ja: 'ja-JP',
  ko: 'ko-KR',
  es: 'es-ES',
};

export function isLang(value: unknown): value is Lang {
  return typeof value === 'string' && Object.prototype.hasOwnProperty.call(LOCALES, value);
}

/** Locale for the page's language attribute and for date and number formatting. */
export function langLocale(lang: Lang): string {
  return LOCALES[lang] ?? LOCALES.zh;
}

/** Maps one browser language tag ("zh-Hant-TW", "zh_HK", "es-MX") to a supported language, or null. */
export function matchLang(tag: string): Lang | null {
  const parts = tag.toLowerCase().replace(/_/g, '-').split('-');
  const rest = parts.slice(1);
  switch (parts[0]) {
    case 'zh':
      return rest.some((p) => p === 'hant' || p === 'tw' || p === 'hk' || p === 'mo') ? 'zh-TW' : 'zh';
    case 'en':
    case 'ja':
    case 'ko':
    case 'es':
      return parts[0];
    default:
      return null;
  }
}

export interface LangEnv {
  storage: Pick<Storage, 'getItem'> | null;
  navigator: { languages?: readonly string[]; language?: string } | null;
}

function browserEnv(): LangEnv {
  let storage: LangEnv['storage'] = null;
  try {
    storage = typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    // Storage can be denied outright (privacy settings); that counts as nothing stored.
  }
  return { storage, navigator: typeof navigator === 'undefined' ? null : navigator };
}

export function readStoredLang(storage: LangEnv['storage'] = browserEnv().storage): Lang | null {
  try {
    const value = storage?.getItem(LANG_STORAGE_KEY);
    return isLang(value) ? value : null;
  } catch {
    return null;
  }
}

export function storeLang(lang: Lang): void {
  try {
    localStorage.setItem(LANG_STORAGE_KEY, lang);
  } catch {
    // A full or denied storage only loses the memory of the choice, not the choice itself.
  }
}

/** Saved choice, then the browser's preferred languages, then English. */
export function detectLang(env: LangEnv = browserEnv()): Lang {
  const stored = readStoredLang(env.storage);
  if (stored) return stored;
  const nav = env.navigator;
  if (!nav) return 'en';
  const tags = nav.languages && nav.languages.length > 0 ? nav.languages : nav.language ? [nav.language] : [];
  for (const tag of tags) {
    const lang = matchLang(tag);
    if (lang) return lang;
  }
  return 'en';
}
