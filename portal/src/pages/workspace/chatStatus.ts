// How a chat's status reads in the chats list and the workspace's chat dialog: its label and tag colour.

import type { Translate } from '../../i18n';

const STATUS_KEYS: Readonly<Record<string, string>> = {
  running: 'ws.stRunning',
  waiting_approval: 'ws.stWaitingApproval',
  waiting_question: 'ws.stWaitingQuestion',
  completed: 'ws.stCompleted',
  stopped: 'ws.stStopped',
  error: 'ws.stError',
  interrupted: 'ws.stInterrupted',
  // Devices report a chat at rest as "idle" as well as with no status at all; both read as idle, never
  // as the raw word.
  idle: 'ws.stIdle',
};

const TAG_CLASSES: Readonly<Record<string, string>> = {
  running: 'ws-tag-run',
  waiting_approval: 'ws-tag-warn',
  waiting_question: 'ws-tag-warn',
  completed: 'ws-tag-ok',
  error: 'ws-tag-err',
};

const own = (table: Readonly<Record<string, string>>, key: string) => Object.prototype.hasOwnProperty.call(table, key);

export const isWaitingStatus = (status: string | null | undefined) => status === 'waiting_approval' || status === 'waiting_question';

/** The status in the user's language; a status this version does not know shows as it came. */
export function taskStatusLabel(status: string | null | undefined, t: Translate): string {
  if (!status) return t('ws.stIdle');
  return own(STATUS_KEYS, status) ? t(STATUS_KEYS[status]!) : status;
}

/** The tag's colour class; null draws the neutral tag. */
export function taskStatusTagClass(status: string | null | undefined): string | null {
  return status && own(TAG_CLASSES, status) ? TAG_CLASSES[status]! : null;
}
