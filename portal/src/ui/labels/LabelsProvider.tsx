import { createContext, useContext, useMemo, type ReactNode } from 'react';
import { loadedDictionary, useOptionalI18n } from '../../i18n';
import { buildConsoleLabels, type ConsoleLabels } from './consoleLabels';

// The console passes its label set down; a console widget drawn without one (a dialog of a cloud page)
// takes the labels of the page's language, and only outside any language provider (a widget drawn on its
// own) those of the Chinese reference dictionary, once it is at hand. The reference is looked up, never
// imported: an import would load the Chinese table with every page, whatever its language.

const LabelsContext = createContext<Readonly<ConsoleLabels> | null>(null);

/** One label set per language's translate function (or dictionary): built once, however many widgets ask. */
const byLanguage = new WeakMap<object, Readonly<ConsoleLabels>>();

function labelsFor(source: object, translate: (key: string) => string, lang: string): Readonly<ConsoleLabels> {
  let labels = byLanguage.get(source);
  if (!labels) {
    labels = Object.freeze(buildConsoleLabels(translate, lang));
    byLanguage.set(source, labels);
  }
  return labels;
}

/** Outside any provider and before the reference dictionary has arrived, each label shows its key. */
const NO_DICTIONARY = {};

function useFallbackLabels(): Readonly<ConsoleLabels> {
  const i18n = useOptionalI18n();
  if (i18n) return labelsFor(i18n.t, (key) => i18n.t(key), i18n.lang);
  const reference = loadedDictionary('zh');
  if (!reference) return labelsFor(NO_DICTIONARY, (key) => key, 'zh');
  return labelsFor(reference, (key) => reference[key as keyof typeof reference] ?? key, 'zh');
}

export interface LabelsProviderProps {
  /** Entries that replace the defaults; entries left out (or undefined) keep their default. */
  labels?: Partial<ConsoleLabels>;
  children?: ReactNode;
}

export function LabelsProvider({ labels, children }: LabelsProviderProps) {
  const base = useFallbackLabels();
  const value = useMemo(() => {
    const merged: ConsoleLabels = { ...base };
    if (labels) {
      for (const [key, text] of Object.entries(labels)) {
        if (typeof text === 'string') merged[key as keyof ConsoleLabels] = text;
      }
    }
    return merged;
  }, [base, labels]);
  return <LabelsContext.Provider value={value}>{children}</LabelsContext.Provider>;
}

/** The current label set: the provider's, else that of the page's language, else the Chinese reference set. */
export function useLabels(): Readonly<ConsoleLabels> {
  const given = useContext(LabelsContext);
  const fallback = useFallbackLabels();
  return given ?? fallback;
}
