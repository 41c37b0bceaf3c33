// A failure this client finds itself (a file it cannot read, an answer missing a field, a gateway gone),
// named by a code. The interface shows the dictionary's text "err." + code in the user's language, filled
// with `params`; the message is for logs.

export type ErrorParams = Readonly<Record<string, string | number>>;

export class CodedError extends Error {
  readonly code: string;
  readonly params: ErrorParams | undefined;

  constructor(code: string, message: string = code, params?: ErrorParams) {
    super(message);
    this.name = 'CodedError';
    this.code = code;
    this.params = params;
  }
}
