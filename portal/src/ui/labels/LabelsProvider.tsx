import { createContext, useContext, useMemo, type ReactNode } from 'react';
import { DEFAULT_CONSOLE_LABELS, type ConsoleLabels } from './consoleLabels';

const LabelsContext = createContext<Readonly<ConsoleLabels>>(DEFAULT_CONSOLE_LABELS);

export interface LabelsProviderProps {
  /** Entries that replace the defaults; entries left out (or undefined) keep their Chinese default. */
  labels?: Partial<ConsoleLabels>;
  children?: ReactNode;
}

export function LabelsProvider({ labels, children }: LabelsProviderProps) {
  const value = useMemo(() => {
    const merged: ConsoleLabels = { ...DEFAULT_CONSOLE_LABELS };
    if (labels) {
      for (const [key, text] of Object.entries(labels)) {
        if (typeof text === 'string') merged[key as keyof ConsoleLabels] = text;
      }
    }
    return merged;
  }, [labels]);
  return <LabelsContext.Provider value={value}>{children}</LabelsContext.Provider>;
}

/** The current label set; the Chinese default set outside any provider. */
export function useLabels(): Readonly<ConsoleLabels> {
  return useContext(LabelsContext);
}
