export { CodeEditor, gutterWidth, LINE_HEIGHT, WINDOWED_HIGHLIGHT_CHARS, type CodeEditorProps } from './CodeEditor';
export { FindBar, GotoBar } from './FindBar';
export { clampGotoLine, findHitsHtml, findMatches, lineOfOffset, offsetOfLine, stepMatch, type TextMatch } from './find';
export { FOLD_PLACEHOLDER, MAX_FOLD_LINES, rowOfLine, type DisplayRow } from './folds';
export { useFindReplace, type FindReplace, type FindReplaceOptions } from './useFindReplace';
export { UNDO_COALESCE_MS, useUndoHistory, type CommitOptions, type UndoHistory } from './useUndoHistory';
export { flushTypedText } from './useTypingBurst';
