export { compactionDoneText, compactionInfoOf, compactionProgressText } from './compaction';
export { contextUsageOf, lastUserText, latestTodos, retryTargetOf, runPhaseOf, type RetryTarget } from './derived';
export { finishedToolStatus, reduceTimeline } from './reduceTimeline';
export { foldHint, foldText, formatDuration, isBalanceError, neededAmountOf, toolArgSummary, type FoldResult } from './text';
export type * from './types';
