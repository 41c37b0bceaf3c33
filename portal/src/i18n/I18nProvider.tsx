import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { isI18nKey, loadDictionary, loadedDictionary } from './dictionaries';
import { errorTextSource } from './errorText';
import { translate, type I18nVars } from './format';
import { detectLang, isLang, langLocale, LANG_STORAGE_KEY, storeLang, type Lang } from './languages';
import type { I18nKey } from './zh';

/** Translate a key; `(string & {})` keeps editor completion for known keys while accepting built ones. */
export type Translate = (key: I18nKey | (string & {}), vars?: I18nVars) => string;

export interface I18nValue {
  lang: Lang;
  locale: string;
  setLang: (lang: Lang) => void;
  t: Translate;
}

const I18nContext = createContext<I18nValue | null>(null);

export interface I18nProviderProps {
  children?: ReactNode;
  /** The key whose text becomes the document title. */
  titleKey?: string;
}

export function I18nProvider({ children, titleKey = 'app.title' }: I18nProviderProps) {
  // The language whose dictionary is shown. A requested language whose dictionary is still being
  // fetched becomes current only once it has arrived, so the page never shows keys or goes blank on a
  // switch; `wanted` remembers the latest request so that a slow fetch cannot override a newer choice.
  const [initial] = useState(detectLang);
  const [lang, setShown] = useState<Lang | null>(() => (loadedDictionary(initial) ? initial : null));
  const wanted = useRef<Lang>(initial);
  const shownRef = useRef<Lang | null>(lang);
  shownRef.current = lang;

  const show = useCallback(function show(next: Lang) {
    wanted.current = next;
    if (loadedDictionary(next)) {
      setShown(next);
      return;
    }
    loadDictionary(next).then(
      () => {
        if (wanted.current === next) setShown(next);
      },
      (err: unknown) => {
        console.warn(`dictionary "${next}" could not be loaded`, err);
        // Nothing shown yet: English, what detection falls back to anyway; a switch keeps what is shown.
        if (next !== 'en' && wanted.current === next && shownRef.current === null) show('en');
      },
    );
  }, []);

  useEffect(() => {
    if (lang === null) show(initial);
  }, [lang, initial, show]);

  // Another window (the bubble) changed the choice: follow it without storing it again.
  useEffect(() => {
    const onStorage = (e: StorageEvent) => {
      if (e.key === LANG_STORAGE_KEY && isLang(e.newValue)) show(e.newValue);
    };
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, [show]);

  const setLang = useCallback(
    (next: Lang) => {
      if (!isLang(next)) return;
      storeLang(next);
      show(next);
    },
    [show],
  );

  const dict = lang ? loadedDictionary(lang) : undefined;
  const locale = lang ? langLocale(lang) : undefined;
  const t = useCallback<Translate>((key, vars) => (dict ? translate(dict, key, vars, locale) : key), [dict, locale]);

  useEffect(() => {
    if (!lang) return;
    document.documentElement.lang = langLocale(lang);
    document.title = t(titleKey);
  }, [lang, titleKey, t]);

  const value = useMemo<I18nValue | null>(
    () => (lang ? { lang, locale: langLocale(lang), setLang, t } : null),
    [lang, setLang, t],
  );

  // Nothing until the first dictionary has arrived (the boot splash covers the page meanwhile), so the page
  // never shows keys or another language first.
  if (!value) return null;
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

export function useI18n(): I18nValue {
  const value = useContext(I18nContext);
  if (!value) throw new Error('useI18n 必须在 I18nProvider 内使用');
  return value;
}

/** The language provider's value, or null outside any provider: for shared pieces that work in both. */
export function useOptionalI18n(): I18nValue | null {
  return useContext(I18nContext);
}

/**
 * The translate function of the current language, or, outside any provider (a widget drawn on its own),
 * one that reads the reference dictionary when it is at hand: for shared widgets that work in both places.
 */
export function useTranslate(): Translate {
  const value = useContext(I18nContext);
  return value ? value.t : translateReference;
}

const translateReference: Translate = (key, vars) => translate(loadedDictionary('zh') ?? {}, key, vars, 'zh-CN');

/** A function that turns any thrown value into a text for the user in the current language. */
export function useErrorText(): (error: unknown) => string {
  const { t } = useI18n();
  return useCallback(
    (error: unknown) => {
      const source = errorTextSource(error, isI18nKey);
      return 'key' in source ? t(source.key, source.params) : source.message;
    },
    [t],
  );
}
