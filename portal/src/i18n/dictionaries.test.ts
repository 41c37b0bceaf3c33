import { describe, expect, it } from 'vitest';
import { en } from './en';
import { es } from './es';
import { ja } from './ja';
import { ko } from './ko';
import { placeholderNames, pluralBlocksWithoutOther, translate } from './format';
import { zh } from './zh';
import { zhTW } from './zh-TW';
import { loadDictionary } from './dictionaries';

const all = { zh, en, 'zh-TW': zhTW, ja, ko, es } as const;
const zhKeys = Object.keys(zh);

describe('the six dictionaries', () => {
  it('hold exactly the reference keys, at least the 1,971 first ones, in 48 namespaces', () => {
    expect(zhKeys.length).toBeGreaterThanOrEqual(1971);
    expect(new Set(zhKeys.map((k) => k.slice(0, k.indexOf('.'))))).toHaveProperty('size', 48);
    for (const [lang, dict] of Object.entries(all)) {
      expect({ lang, keys: Object.keys(dict).sort() }).toEqual({ lang, keys: [...zhKeys].sort() });
    }
  });

  it('use the same placeholders as the reference and have no empty text', () => {
    const faults: string[] = [];
    for (const [lang, dict] of Object.entries(all)) {
      for (const key of zhKeys) {
        const text = (dict as Record<string, string>)[key];
        if (!text.trim()) faults.push(`${lang} ${key}: empty`);
        const got = placeholderNames(text).join(',');
        const want = placeholderNames(zh[key as keyof typeof zh]).join(',');
        if (got !== want) faults.push(`${lang} ${key}: {${got}} instead of {${want}}`);
      }
    }
    expect(faults).toEqual([]);
  });

  it('are written in their own script and punctuation', () => {
    const han = /[\u4e00-\u9fff\u3400-\u4dbf]/;
    const offenders = (dict: Record<string, string>, bad: (t: string) => boolean) =>
      Object.entries(dict)
        .filter(([, t]) => bad(t))
        .map(([k]) => k);
    // No Chinese at all in English and Spanish; Korean texts are Hangul wherever they are more than a
    // name or a technical word.
    for (const dict of [en, es, ko]) expect(offenders(dict, (t) => han.test(t))).toEqual([]);
    // Nor Chinese punctuation: these languages write ": ", " (…)", ", ".
    for (const dict of [en, es, ko]) expect(offenders(dict, (t) => /[：（）「」【】，。、；！？]/.test(t))).toEqual([]);
    // Traditional script: characters that exist only in simplified form never appear.
    expect(offenders(zhTW, (t) => /[这个为们设务据时开关发数项击]/.test(t))).toEqual([]);
    // Japanese writes kanji, so kanji alone prove nothing. What gives away a text copied from the Chinese
    // dictionary: characters that exist only in simplified Chinese, or a text identical to the Chinese
    // one that has four or more Han characters and no kana at all (a Japanese sentence has kana).
    expect(offenders(ja, (t) => /[这个们设务时开关发项击么还为请选删该续认执审获际录导览]/.test(t))).toEqual([]);
    const kanaFree = (t: string) => !/[\u3040-\u30ff]/.test(t) && (t.match(/[\u4e00-\u9fff]/g) ?? []).length >= 4;
    const copied = zhKeys.filter((k) => (ja as Record<string, string>)[k] === (zh as Record<string, string>)[k]);
    expect(copied.filter((k) => kanaFree((zh as Record<string, string>)[k]))).toEqual([]);
    expect(ja['common.loading']).toBe('読み込み中…');
  });

  it('write plural forms with an "other" form, and only where the language has plurals', () => {
    const faults: string[] = [];
    for (const [lang, dict] of Object.entries(all)) {
      for (const key of zhKeys) {
        const text = (dict as Record<string, string>)[key];
        if (pluralBlocksWithoutOther(text).length > 0) faults.push(`${lang} ${key}: a plural block without "other"`);
        // Chinese, Japanese and Korean have one form for every number: a block there is a copy by mistake.
        if (['zh', 'zh-TW', 'ja', 'ko'].includes(lang) && /\{[^{}|]+\|/.test(text)) faults.push(`${lang} ${key}: plural forms`);
      }
    }
    expect(faults).toEqual([]);
  });

  it('keep the texts the product is known by', () => {
    expect([zh['app.title'], en['app.title']]).toEqual(['VeyraAI助手用户中心', 'VYAgent User Center']);
    expect([zh['err.account_disabled'], en['err.account_disabled']]).toEqual([
      '该账号已被封禁，请联系管理员',
      'This account has been disabled, please contact the administrator',
    ]);
    expect(en['bubble.more']).toBe('{n} more…');
  });

  // A count written beside its noun agrees with it in the languages that have plurals: never "1 tools".
  it.each([
    ['en', 'cw.nsMcpTestOk', { tools: 1 }, 'Connected — 1 tool found'],
    ['en', 'cw.nsMcpTestOk', { tools: 3 }, 'Connected — 3 tools found'],
    ['es', 'cw.nsMcpTestOk', { tools: 1 }, 'Conectado: se encontró 1 herramienta'],
    ['es', 'cw.nsMcpTestOk', { tools: 0 }, 'Conectado: se encontraron 0 herramientas'],
    ['es', 'onboard.modelSettings', { n: 1 }, 'Ajustes de proveedores (1 configurado)'],
    ['es', 'onboard.modelSettings', { n: 2 }, 'Ajustes de proveedores (2 configurados)'],
    ['ja', 'cw.nsMcpTestOk', { tools: 1 }, '接続に成功し、1 個のツールが見つかりました'],
  ] as const)('%s %s with %j reads %j', (lang, key, vars, want) => {
    expect(translate(all[lang], key, vars, lang)).toBe(want);
  });

  it('load each language on demand, once', async () => {
    const first = loadDictionary('ja');
    expect(loadDictionary('ja')).toBe(first);
    expect(await first).toBe(ja);
    expect(await loadDictionary('zh')).toBe(zh);
  });
});
