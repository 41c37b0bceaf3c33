// Terminal output of every terminal of the node, on one connection for all subscribers of a client. The
// node answering 404 or 503 has no terminals to serve: that ends the stream for good.

import { openSseConnection, type SseConnection } from './sseConnection';
import type { TerminalRecord, Unsubscribe } from './types';

export const TERMINAL_RETRY_FIRST_MS = 1_000;
export const TERMINAL_RETRY_MAX_MS = 15_000;

interface TerminalSubscriber {
  onOutput: (record: TerminalRecord) => void;
  onClosed?: () => void;
}

export class TerminalStream {
  private readonly subs = new Set<TerminalSubscriber>();
  private current: SseConnection | null = null;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private retryDelay = TERMINAL_RETRY_FIRST_MS;

  constructor(
    private readonly baseUrl: string,
    private readonly apiKey: string,
  ) {}

  subscribe(onOutput: (record: TerminalRecord) => void, onClosed?: () => void): Unsubscribe {
    const sub: TerminalSubscriber = { onOutput, onClosed };
    this.subs.add(sub);
    this.cancelRetry();
    if (!this.current) this.open();
    let done = false;
    return () => {
      if (done) return;
      done = true;
      this.subs.delete(sub);
      if (this.subs.size > 0) return;
      this.cancelRetry();
      const connection = this.current;
      this.current = null;
      connection?.abort();
    };
  }

  private cancelRetry(): void {
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
  }

  private open(): void {
    const connection: SseConnection = openSseConnection(this.baseUrl + '/api/v1/terminals/stream', this.apiKey, {
      onOpen: () => {
        this.retryDelay = TERMINAL_RETRY_FIRST_MS;
      },
      onRecord: (json) => {
        if (!json || typeof json !== 'object' || !('terminalId' in json)) return;
        for (const s of [...this.subs]) {
          try {
            s.onOutput(json as TerminalRecord);
          } catch {
            // A failing terminal view does not stop the others.
          }
        }
      },
      onEnd: (status) => this.ended(connection, status === 404 || status === 503),
    });
    this.current = connection;
  }

  private ended(connection: SseConnection, final: boolean): void {
    if (this.current !== connection) return; // replaced or closed by the last unsubscribe
    this.current = null;
    for (const s of [...this.subs]) {
      try {
        s.onClosed?.();
      } catch {
        // as above
      }
    }
    if (final) {
      this.subs.clear();
      return;
    }
    if (this.subs.size === 0) return;
    const delay = this.retryDelay;
    this.retryDelay = Math.min(this.retryDelay * 2, TERMINAL_RETRY_MAX_MS);
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      if (!this.current && this.subs.size > 0) this.open();
    }, delay);
  }
}
