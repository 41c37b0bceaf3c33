export {
  buildConsoleLabels,
  DEFAULT_CONSOLE_LABELS,
  formatLabel,
  type ConsoleLabelKey,
  type ConsoleLabels,
  type DictionaryLabels,
  type LabelTranslate,
} from './consoleLabels';
export { CONSOLE_LABEL_SOURCES } from './labelSources';
export { LabelsProvider, useLabels, type LabelsProviderProps } from './LabelsProvider';
