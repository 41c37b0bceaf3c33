// A failure as the console words it: a failure the client names by a code (see lib/codedError) gets its
// label in the user's language; anything else shows its own message.

import { errorMessageOf } from '../../i18n/errorText';
import type { ConsoleLabelKey, ConsoleLabels } from './consoleLabels';

const CODE_LABELS: Readonly<Record<string, ConsoleLabelKey>> = {
  file_unreadable: 'errFileUnreadable',
  local_file_unreadable: 'errLocalFileUnreadable',
  local_files_unavailable: 'errLocalFilesUnavailable',
  no_terminal_id: 'errNoTerminalId',
};

export function errorLabel(labels: ConsoleLabels, error: unknown): string {
  const code = error && typeof error === 'object' ? (error as { code?: unknown }).code : undefined;
  if (typeof code === 'string' && Object.prototype.hasOwnProperty.call(CODE_LABELS, code)) return labels[CODE_LABELS[code]!];
  return errorMessageOf(error) || labels.errUnknown;
}
