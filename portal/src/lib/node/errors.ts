/** A failed call to the local node: `status` 0 means no answer came at all. */
export class NodeApiError extends Error {
  readonly status: number;
  readonly code: string;

  constructor(status: number, code: string, message: string) {
    super(message);
    this.name = 'NodeApiError';
    this.status = status;
    this.code = code;
  }
}
