export {
  buildConsoleLabels,
  formatLabel,
  type ConsoleLabelKey,
  type ConsoleLabels,
  type DictionaryLabels,
  type LabelTranslate,
} from './consoleLabels';
export { CONSOLE_LABEL_SOURCES } from './labelSources';
export { DEFAULT_CONSOLE_LABELS } from './defaultConsoleLabels';
export { LabelsProvider, useLabels, type LabelsProviderProps } from './LabelsProvider';
export { errorLabel } from './errorLabel';
