export { parseUnifiedDiff, splitRows, lineMarks, MARK_LIMIT, type DiffFile, type DiffLine, type DiffLineKind, type SplitRow } from './diff';
export { DiffView, type DiffViewProps } from './DiffView';
export { GitPanel, type GitPanelProps } from './GitPanel';
export { GitDiffView, type GitDiffViewProps } from './GitDiffView';
export { CommitView, type CommitViewProps } from './CommitView';
export { SessionChangesPanel, type SessionChangesPanelProps } from './SessionChangesPanel';
export { isNodeTooOld } from './gitModel';
