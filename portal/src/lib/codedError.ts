// A failure this client finds itself (a file it cannot read, an answer missing a field), named by a code.
// The interface shows the dictionary's text "err." + code in the user's language; the message is for logs.

export class CodedError extends Error {
  readonly code: string;

  constructor(code: string, message: string = code) {
    super(message);
    this.name = 'CodedError';
    this.code = code;
  }
}
