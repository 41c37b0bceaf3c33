export { ActorName, type ActorNameProps } from './ActorName';
export { ChatDetails, type ChatDetailsProps } from './ChatDetails';
export { SessionDetailDialog, type ProjectTool, type SessionDetailDialogProps } from './SessionDetailDialog';
export { TurnDetailDialog, type TurnDetailDialogProps } from './TurnDetailDialog';
export { computeSessionStats, type SessionStats, type StatsTurn } from './sessionStats';
