// A failure as the console words it: a failure the client names by a code (see lib/codedError) gets its
// label in the user's language, filled with the error's params; anything else (a node's or the Hub's own
// words) shows its own message.

import { errorMessageOf } from '../../i18n/errorText';
import { formatLabel, type ConsoleLabelKey, type ConsoleLabels } from './consoleLabels';

const CODE_LABELS: Readonly<Record<string, ConsoleLabelKey>> = {
  file_unreadable: 'errFileUnreadable',
  local_file_unreadable: 'errLocalFileUnreadable',
  local_files_unavailable: 'errLocalFilesUnavailable',
  no_terminal_id: 'errNoTerminalId',
  network_error: 'errNetworkError',
  bad_response: 'errBadResponse',
  hub_request_failed: 'errHubRequestFailed',
  gateway_closed: 'errGatewayClosed',
  gateway_refused: 'errGatewayRefused',
  client_closed: 'errClientClosed',
  gateway_ready_timeout: 'errGatewayReadyTimeout',
  gateway_disconnected: 'errGatewayDisconnected',
  gateway_not_ready: 'errGatewayNotReady',
  gateway_no_credentials: 'errGatewayNoCredentials',
  command_timeout: 'errCommandTimeout',
  command_failed: 'errCommandFailed',
  no_session_id: 'errNoSessionId',
  terminal_not_sent: 'errTerminalNotSent',
  unsupported_transport: 'errUnsupportedTransport',
};

export function errorLabel(labels: ConsoleLabels, error: unknown): string {
  const code = error && typeof error === 'object' ? (error as { code?: unknown }).code : undefined;
  if (typeof code === 'string' && Object.prototype.hasOwnProperty.call(CODE_LABELS, code)) {
    const params = (error as { params?: unknown }).params;
    const text = labels[CODE_LABELS[code]!];
    return params && typeof params === 'object' ? formatLabel(text, params as Record<string, string | number>) : text;
  }
  return errorMessageOf(error) || labels.errUnknown;
}
