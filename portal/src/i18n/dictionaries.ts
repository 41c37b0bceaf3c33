// Where each language's dictionary comes from. Chinese (the reference) and English (the fallback of
// language detection) ship in the main bundle; the other four together would more than double the
// bundle, so each is a chunk of its own that is fetched the first time it is needed.

import type { Lang } from './languages';
import { en } from './en';
import { zh, type I18nDictionary } from './zh';

const loaders: Record<Exclude<Lang, 'zh' | 'en'>, () => Promise<I18nDictionary>> = {
  'zh-TW': () => import('./zh-TW').then((m) => m.zhTW),
  ja: () => import('./ja').then((m) => m.ja),
  ko: () => import('./ko').then((m) => m.ko),
  es: () => import('./es').then((m) => m.es),
};

const loaded = new Map<Lang, I18nDictionary>([
  ['zh', zh],
  ['en', en],
]);
const pending = new Map<Lang, Promise<I18nDictionary>>();

/** The dictionary when it is already at hand, else undefined. */
export function loadedDictionary(lang: Lang): I18nDictionary | undefined {
  return loaded.get(lang);
}

/** The dictionary, fetching its chunk once; a failed fetch may be retried by a later call. */
export function loadDictionary(lang: Lang): Promise<I18nDictionary> {
  const ready = loaded.get(lang);
  if (ready) return Promise.resolve(ready);
  let request = pending.get(lang);
  if (!request) {
    request = loaders[lang as keyof typeof loaders]()
      .then((dict) => {
        loaded.set(lang, dict);
        return dict;
      })
      .finally(() => pending.delete(lang));
    pending.set(lang, request);
  }
  return request;
}

/** Whether the key exists; every dictionary has exactly the reference's keys. */
export function isI18nKey(key: string): boolean {
  return Object.prototype.hasOwnProperty.call(zh, key);
}
