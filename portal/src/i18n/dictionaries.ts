// Where each language's dictionary comes from. Each is a chunk of its own, fetched the first time it is
// needed: a page loads only the language it shows (the entry page starts fetching it beside the main
// bundle, see vite.config.ts), and another one when the user picks it.

import type { Lang } from './languages';
import type { I18nDictionary } from './zh';

const loaders: Record<Lang, () => Promise<I18nDictionary>> = {
  zh: () => import('./zh').then((m) => m.zh),
  en: () => import('./en').then((m) => m.en),
  'zh-TW': () => import('./zh-TW').then((m) => m.zhTW),
  ja: () => import('./ja').then((m) => m.ja),
  ko: () => import('./ko').then((m) => m.ko),
  es: () => import('./es').then((m) => m.es),
};

const loaded = new Map<Lang, I18nDictionary>();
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
    request = loaders[lang]()
      .then((dict) => {
        loaded.set(lang, dict);
        return dict;
      })
      .finally(() => pending.delete(lang));
    pending.set(lang, request);
  }
  return request;
}

/** Whether the key exists; every dictionary has exactly the reference's keys, so any loaded one can tell. */
export function isI18nKey(key: string): boolean {
  for (const dict of loaded.values()) return Object.prototype.hasOwnProperty.call(dict, key);
  return false;
}
