// The formatting tools of the Markdown editor as plain text edits: the new text and where the caret goes.

import type { ConsoleLabelKey } from '../../ui/labels';

export interface TextEdit {
  text: string;
  selectionStart: number;
  selectionEnd: number;
}

/** Puts `before` and `after` around the selection; the caret lands after the closing part. */
export function wrapSelection(text: string, start: number, end: number, before: string, after: string): TextEdit {
  const next = text.slice(0, start) + before + text.slice(start, end) + after + text.slice(end);
  const caret = end + before.length + after.length;
  return { text: next, selectionStart: caret, selectionEnd: caret };
}

/** Inserts `prefix` at the start of the caret's line; the selection moves with the text. */
export function prefixLine(text: string, start: number, end: number, prefix: string): TextEdit {
  const lineStart = text.lastIndexOf('\n', start - 1) + 1;
  const next = text.slice(0, lineStart) + prefix + text.slice(lineStart);
  return { text: next, selectionStart: start + prefix.length, selectionEnd: end + prefix.length };
}

export interface MarkdownTool {
  label: string;
  /** The label whose text is the tool's tooltip. */
  tip: ConsoleLabelKey;
  apply: (text: string, start: number, end: number) => TextEdit;
}

export const MARKDOWN_TOOLS: readonly MarkdownTool[] = [
  { label: 'B', tip: 'mdBold', apply: (t, s, e) => wrapSelection(t, s, e, '**', '**') },
  { label: 'I', tip: 'mdItalic', apply: (t, s, e) => wrapSelection(t, s, e, '*', '*') },
  { label: 'H', tip: 'mdHeading', apply: (t, s, e) => prefixLine(t, s, e, '## ') },
  { label: '•', tip: 'mdList', apply: (t, s, e) => prefixLine(t, s, e, '- ') },
  { label: '<>', tip: 'mdInlineCode', apply: (t, s, e) => wrapSelection(t, s, e, '`', '`') },
  { label: 'link', tip: 'mdLink', apply: (t, s, e) => wrapSelection(t, s, e, '[', '](url)') },
  { label: 'code', tip: 'mdCodeBlock', apply: (t, s, e) => wrapSelection(t, s, e, '\n```\n', '\n```\n') },
];
