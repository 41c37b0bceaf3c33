import { describe, expect, it } from 'vitest';
import { en } from './en';
import { es } from './es';
import { ja } from './ja';
import { ko } from './ko';
import { placeholderNames } from './format';
import { zh } from './zh';
import { zhTW } from './zh-TW';
import { loadDictionary } from './dictionaries';

const all = { zh, en, 'zh-TW': zhTW, ja, ko, es } as const;
const zhKeys = Object.keys(zh);

describe('the six dictionaries', () => {
  it('hold exactly the reference keys: 1,975 in 48 namespaces', () => {
    expect(zhKeys).toHaveLength(1975);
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

  it('are written in their own script', () => {
    const han = /[\u4e00-\u9fff]/;
    const offenders = (dict: Record<string, string>, bad: (t: string) => boolean) =>
      Object.entries(dict)
        .filter(([, t]) => bad(t))
        .map(([k]) => k);
    expect(offenders(en, (t) => han.test(t))).toEqual([]);
    expect(offenders(es, (t) => han.test(t))).toEqual([]);
    // Korean texts are Hangul wherever they are more than a name or a technical word.
    expect(offenders(ko, (t) => han.test(t))).toEqual([]);
    // Traditional script: characters that exist only in simplified form never appear.
    expect(offenders(zhTW, (t) => /[这个为们设务据时开关发数项击]/.test(t))).toEqual([]);
    expect(ja['common.loading']).toBe('読み込み中…');
  });

  it('keep the texts the product is known by', () => {
    expect([zh['app.title'], en['app.title']]).toEqual(['VeyraAI助手用户中心', 'VYAgent User Center']);
    expect([zh['err.account_disabled'], en['err.account_disabled']]).toEqual([
      '该账号已被封禁，请联系管理员',
      'This account has been disabled, please contact the administrator',
    ]);
    expect(en['bubble.more']).toBe('{n} more…');
  });

  it('load the non-bundled languages on demand, once', async () => {
    const first = loadDictionary('ja');
    expect(loadDictionary('ja')).toBe(first);
    expect(await first).toBe(ja);
    expect(await loadDictionary('zh')).toBe(zh);
  });
});
