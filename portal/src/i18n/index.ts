export { I18nProvider, useErrorText, useI18n, useOptionalI18n, useTranslate, type I18nProviderProps, type I18nValue, type Translate } from './I18nProvider';
export { detectLang, isLang, langLocale, LANG_STORAGE_KEY, LANGUAGE_OPTIONS, matchLang, type Lang } from './languages';
export { formatNumber, formatText, pluralCategory, translate, type I18nVars } from './format';
export { isI18nKey, loadDictionary, loadedDictionary } from './dictionaries';
export type { I18nDictionary, I18nKey } from './zh';
export { punctuation, type Punctuation } from './punctuation';
