// Node notifications (chat status, approvals, questions, finished turns, shell tasks) on one connection for
// all listeners of a client; it reconnects with back-off for as long as anybody listens. What the node sends
// while no connection is open is lost, so listeners that keep state hear each (re)opening and reload.

import { openSseConnection, type SseConnection } from './sseConnection';
import type { NodeNotification, Unsubscribe } from './types';

export const NOTIFY_RETRY_FIRST_MS = 1_000;
export const NOTIFY_RETRY_MAX_MS = 8_000;

interface Listener {
  onNotify(n: NodeNotification): void;
  onOpen?: () => void;
}

export class NotifyStream {
  private readonly listeners = new Set<Listener>();
  private current: SseConnection | null = null;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private retryDelay = NOTIFY_RETRY_FIRST_MS;

  constructor(
    private readonly baseUrl: string,
    private readonly apiKey: string,
  ) {}

  subscribe(onNotify: (n: NodeNotification) => void, onOpen?: () => void): Unsubscribe {
    // Each subscription is its own entry, even when the same function subscribes twice.
    const listener: Listener = { onNotify, onOpen };
    this.listeners.add(listener);
    if (!this.current) {
      if (this.retryTimer !== null) clearTimeout(this.retryTimer);
      this.retryTimer = null;
      this.open();
    }
    let done = false;
    return () => {
      if (done) return;
      done = true;
      this.listeners.delete(listener);
      if (this.listeners.size > 0) return;
      if (this.retryTimer !== null) clearTimeout(this.retryTimer);
      this.retryTimer = null;
      const connection = this.current;
      this.current = null;
      connection?.abort();
    };
  }

  private open(): void {
    const connection: SseConnection = openSseConnection(
      this.baseUrl + '/api/v1/notifications/stream',
      this.apiKey,
      {
        onOpen: () => {
          this.retryDelay = NOTIFY_RETRY_FIRST_MS;
          for (const listener of [...this.listeners]) {
            try {
              listener.onOpen?.();
            } catch (err) {
              console.warn('[node] a notification listener failed on open:', err);
            }
          }
        },
        // A listener that throws ends the connection (see openSseConnection); it is then retried.
        onRecord: (json) => {
          for (const listener of [...this.listeners]) listener.onNotify(json as NodeNotification);
        },
        onEnd: () => this.ended(connection),
      },
    );
    this.current = connection;
  }

  private ended(connection: SseConnection): void {
    if (this.current !== connection) return;
    this.current = null;
    if (this.listeners.size === 0) return;
    const delay = this.retryDelay;
    this.retryDelay = Math.min(this.retryDelay * 2, NOTIFY_RETRY_MAX_MS);
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      if (!this.current && this.listeners.size > 0) this.open();
    }, delay);
  }
}
