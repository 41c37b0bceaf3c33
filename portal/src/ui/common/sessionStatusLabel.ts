import type { ConsoleLabels } from '../labels/consoleLabels';

type StatusLabelKey = 'stIdle' | 'runningCount' | 'homeWaitingApproval' | 'homeWaitingQuestion' | 'homeCompleted' | 'errors' | 'tlStatusInterrupted';

const STATUS_LABELS: Readonly<Record<string, StatusLabelKey>> = {
  idle: 'stIdle',
  running: 'runningCount',
  waiting_approval: 'homeWaitingApproval',
  waiting_question: 'homeWaitingQuestion',
  completed: 'homeCompleted',
  error: 'errors',
  interrupted: 'tlStatusInterrupted',
};

/** The label of a chat status; a status this version does not know is shown as it is. */
export function sessionStatusLabel(labels: Pick<ConsoleLabels, StatusLabelKey>, status: string): string {
  return Object.prototype.hasOwnProperty.call(STATUS_LABELS, status) ? labels[STATUS_LABELS[status]] : status;
}
