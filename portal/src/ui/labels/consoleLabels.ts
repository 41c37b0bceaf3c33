import { formatText, type I18nVars } from '../../i18n/format';
import { zh } from '../../i18n/zh';
import { CONSOLE_LABEL_SOURCES, type DictionaryLabelKey } from './labelSources';

// The console's label set: the texts of the agent console and the workspace tools. The console builds it
// from the dictionaries of the user's language; everything else sees the Chinese default set.

/** Labels that no dictionary key covers: they stay Chinese in every language. */
const CHINESE_ONLY_LABELS = {
  dropFilesTitle: '拖入的文件',
  dropFilesHint: '松开鼠标后选择处理方式',
  dropNoProject: '请先选择或创建一个工作区，再拖入文件',
  tlRetry: '重试',
  ftCopy: '复制',
  ftCopying: '复制中…',
  ftPasteItems: '粘贴所选项',
  ftBadPath: '路径只能指向当前目录之下：不能含“..”，也不能是绝对路径或盘符路径',
  chatFullscreen: '全屏',
  chatFullscreenExit: '退出全屏',
  dirNameInvalid: '文件夹名称不能包含 /、\\ 或 ..',
} as const;

export type ConsoleLabelKey = DictionaryLabelKey | keyof typeof CHINESE_ONLY_LABELS;

/** The whole label set: the language it is in and one text per label; placeholders are written {name}. */
export type ConsoleLabels = { lang: string } & Record<ConsoleLabelKey, string>;

/** What `buildConsoleLabels` produces: every label that has a dictionary key. */
export type DictionaryLabels = { lang: string } & Record<DictionaryLabelKey, string>;

/** Looks up a dictionary key; `useI18n().t` fits. */
export type LabelTranslate = (key: string) => string;

const LABEL_ENTRIES = Object.entries(CONSOLE_LABEL_SOURCES) as Array<[DictionaryLabelKey, string]>;

/** The labels that have a dictionary key, each the translation of its key, plus `lang`. */
export function buildConsoleLabels(translate: LabelTranslate, language = 'zh'): DictionaryLabels {
  const labels = { lang: language } as DictionaryLabels;
  for (const [label, key] of LABEL_ENTRIES) labels[label] = translate(key);
  return labels;
}

/** The default set: the Chinese dictionary's texts, so the two can never drift apart. */
export const DEFAULT_CONSOLE_LABELS: Readonly<ConsoleLabels> = Object.freeze({
  ...buildConsoleLabels((key) => zh[key as keyof typeof zh] ?? key, 'zh'),
  ...CHINESE_ONLY_LABELS,
});

/** Fills each "{name}" whose name is in `values`; other braces stay as they are. */
export function formatLabel(text: string, values: I18nVars): string {
  return formatText(text, values);
}
