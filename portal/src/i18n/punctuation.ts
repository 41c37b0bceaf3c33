// The small joints between texts, as each language writes them: Chinese and Japanese use full-width
// colons and brackets with no space around them and the enumeration comma; the others use ASCII marks
// followed by a space. Texts that join a label and a value, or add an aside, take them from here rather
// than writing "：" or "（…）" for every language.

export interface Punctuation {
  /** Between a label and its value: "：" or ": ". */
  colon: string;
  /** Between the items of a list of names: "、" or ", ". */
  list: string;
  /** Between independent clauses, such as several error messages: "；" or "; ". */
  clauses: string;
  /** An aside after a text: "（…）" or " (…)". */
  aside(text: string): string;
  /** A label and its value joined by the colon. */
  labelled(label: string, value: string): string;
}

const wide = (lang: string) => lang === 'zh' || lang === 'zh-TW' || lang === 'ja' || lang.startsWith('zh-') || lang.startsWith('ja-');

const WIDE: Punctuation = {
  colon: '：',
  list: '、',
  clauses: '；',
  aside: (text) => `（${text}）`,
  labelled: (label, value) => `${label}：${value}`,
};

const LATIN: Punctuation = {
  colon: ': ',
  list: ', ',
  clauses: '; ',
  aside: (text) => ` (${text})`,
  labelled: (label, value) => `${label}: ${value}`,
};

/** The joints of a language (a language code such as "ja" or a locale such as "ja-JP"). */
export function punctuation(lang: string): Punctuation {
  return wide(lang) ? WIDE : LATIN;
}
