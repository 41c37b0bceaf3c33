import { describe, expect, it } from 'vitest';
import { detectLang, langLocale, LANG_STORAGE_KEY, LANGUAGE_OPTIONS, matchLang, type LangEnv } from './languages';

const storage = (value: string | null): LangEnv['storage'] => ({ getItem: (k) => (k === LANG_STORAGE_KEY ? value : null) });
const env = (languages: string[], stored: string | null = null, language = ''): LangEnv => ({
  storage: storage(stored),
  navigator: { languages, language },
});

describe('detectLang', () => {
  it.each([
    [['zh-Hant-TW'], 'zh-TW'],
    [['zh_HK'], 'zh-TW'],
    [['zh-MO'], 'zh-TW'],
    [['zh-SG'], 'zh'],
    [['zh-CN', 'en'], 'zh'],
    [['fr-FR', 'es-MX'], 'es'],
    [['fr-FR'], 'en'],
    [['JA-jp'], 'ja'],
    [['ko'], 'ko'],
    [[], 'en'],
  ] as const)('%j gives %s', (languages, want) => {
    expect(detectLang(env([...languages]))).toBe(want);
  });

  it('uses the single language when the list is empty', () => {
    expect(detectLang(env([], null, 'ja-JP'))).toBe('ja');
  });

  it('prefers a stored language, ignores an unknown one and survives a failing storage', () => {
    expect(detectLang(env(['en-US'], 'ko'))).toBe('ko');
    expect(detectLang(env(['ja'], 'de'))).toBe('ja');
    const broken: LangEnv = {
      storage: {
        getItem: () => {
          throw new Error('denied');
        },
      },
      navigator: { languages: ['es'] },
    };
    expect(detectLang(broken)).toBe('es');
  });

  it('answers English without a navigator', () => {
    expect(detectLang({ storage: null, navigator: null })).toBe('en');
  });

  it('reads the real browser storage under its key', () => {
    localStorage.setItem('vyagent.portal.lang', 'zh-TW');
    try {
      expect(detectLang()).toBe('zh-TW');
    } finally {
      localStorage.removeItem('vyagent.portal.lang');
    }
  });
});

describe('languages', () => {
  it('lists the six with their locales', () => {
    expect(LANGUAGE_OPTIONS.map((o) => [o.value, langLocale(o.value)])).toEqual([
      ['zh', 'zh-CN'],
      ['en', 'en-US'],
      ['zh-TW', 'zh-TW'],
      ['ja', 'ja-JP'],
      ['ko', 'ko-KR'],
      ['es', 'es-ES'],
    ]);
    expect(matchLang('de-DE')).toBeNull();
  });
});
