import type { Message } from './accountModel';

/** A tab's one message: success as a status, failure as an alert. */
export function MessageLine({ message }: { message: Message }) {
  if (!message) return null;
  return message.kind === 'ok' ? (
    <p className="msg-ok" role="status">
      {message.text}
    </p>
  ) : (
    <p className="msg-err" role="alert">
      {message.text}
    </p>
  );
}
