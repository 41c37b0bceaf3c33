import { createContext, useContext, useMemo, type ReactNode } from 'react';
import { useOptionalI18n, type Translate } from '../../i18n';
import { buildConsoleLabels, DEFAULT_CONSOLE_LABELS, type ConsoleLabels } from './consoleLabels';

// The console passes its label set down; a console widget drawn without one (a dialog of a cloud page)
// takes the labels of the page's language, and only outside any language provider the Chinese defaults.

const LabelsContext = createContext<Readonly<ConsoleLabels> | null>(null);

/** One label set per language's translate function: built once, however many widgets ask. */
const byLanguage = new WeakMap<Translate, Readonly<ConsoleLabels>>();

function useFallbackLabels(): Readonly<ConsoleLabels> {
  const i18n = useOptionalI18n();
  if (!i18n) return DEFAULT_CONSOLE_LABELS;
  let labels = byLanguage.get(i18n.t);
  if (!labels) {
    labels = Object.freeze(buildConsoleLabels((key) => i18n.t(key), i18n.lang));
    byLanguage.set(i18n.t, labels);
  }
  return labels;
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

/** The current label set: the provider's, else that of the page's language, else the Chinese default set. */
export function useLabels(): Readonly<ConsoleLabels> {
  const given = useContext(LabelsContext);
  const fallback = useFallbackLabels();
  return given ?? fallback;
}
