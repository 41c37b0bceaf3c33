import { formatText, type I18nVars } from '../../i18n/format';
import { CONSOLE_LABEL_SOURCES, type DictionaryLabelKey } from './labelSources';

// The console's label set: the texts of the agent console and the workspace tools, built from the dictionary
// of the user's language. Every label has a dictionary key, so no language shows another language's text.

export type ConsoleLabelKey = DictionaryLabelKey;

/** The whole label set: the language it is in and one text per label; placeholders are written {name}. */
export type ConsoleLabels = { lang: string } & Record<ConsoleLabelKey, string>;

/** What `buildConsoleLabels` produces: every label, each from its dictionary key. */
export type DictionaryLabels = ConsoleLabels;

/** Looks up a dictionary key; `useI18n().t` fits. */
export type LabelTranslate = (key: string) => string;

const LABEL_ENTRIES = Object.entries(CONSOLE_LABEL_SOURCES) as Array<[DictionaryLabelKey, string]>;

/** Every label, each the translation of its key, plus `lang`. */
export function buildConsoleLabels(translate: LabelTranslate, language = 'zh'): DictionaryLabels {
  const labels = { lang: language } as DictionaryLabels;
  for (const [label, key] of LABEL_ENTRIES) labels[label] = translate(key);
  return labels;
}

/**
 * Fills each "{name}" whose name is in `values`; other braces stay as they are. `lang` (the label set's
 * `lang`) picks the plural forms and the writing of numbers of a "{n|one:…|other:…}" block; without it the
 * rules of English apply, which Spanish shares for whole numbers.
 */
export function formatLabel(text: string, values: I18nVars, lang?: string): string {
  return formatText(text, values, lang);
}
