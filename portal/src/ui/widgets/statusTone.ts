// The colour of a chat or tool status as a status dot shows it.

export type StatusTone = 'running' | 'completed' | 'attention' | 'error' | 'interrupted' | 'muted';

const TONES: Readonly<Record<string, StatusTone>> = {
  running: 'running',
  completed: 'completed',
  ok: 'completed',
  waiting_approval: 'attention',
  waiting_question: 'attention',
  error: 'error',
  denied: 'error',
  interrupted: 'interrupted',
  proposed: 'muted',
};

/** The tone of a status; a chat that asks for the user's attention is "attention" whatever its status. */
export function statusTone(status: string | null | undefined, attention?: boolean): StatusTone | null {
  if (attention) return 'attention';
  if (!status || !Object.prototype.hasOwnProperty.call(TONES, status)) return null;
  return TONES[status];
}
