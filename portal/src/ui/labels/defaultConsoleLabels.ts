import { zh } from '../../i18n/zh';
import { buildConsoleLabels, type ConsoleLabels } from './consoleLabels';

// The Chinese label set, ready at once: for tests and tools that check texts without a language provider.
// The app itself never imports this module: a static import of the Chinese dictionary would put it into
// the first download of every page, whatever the user's language (each dictionary is a chunk of its own).

/** The default set: the Chinese dictionary's texts, so the two can never drift apart. */
export const DEFAULT_CONSOLE_LABELS: Readonly<ConsoleLabels> = /* @__PURE__ */ Object.freeze(
  /* @__PURE__ */ buildConsoleLabels((key) => zh[key as keyof typeof zh] ?? key, 'zh'),
);
