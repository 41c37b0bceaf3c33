import type { ErrorParams } from '../codedError';

/**
 * A failed call to the local node: `status` 0 means no answer came at all. `params` fill the interface's
 * text for the failures the client words itself (no answer, an answer that is not JSON).
 */
export class NodeApiError extends Error {
  readonly status: number;
  readonly code: string;
  readonly params: ErrorParams | undefined;

  constructor(status: number, code: string, message: string, params?: ErrorParams) {
    super(message);
    this.name = 'NodeApiError';
    this.status = status;
    this.code = code;
    this.params = params;
  }
}
