// One server-sent-event connection to the node, read through fetch so that it carries the bearer header
// (the browser's EventSource cannot send one).

import { recordJson, SseDecoder, type SseRecord } from './sse';

export interface SseConnectionHandlers {
  /** The answer was 2xx with a body; records follow. */
  onOpen?(): void;
  /** Every chunk of the body, before its records. */
  onChunk?(): void;
  /** Every record that carries JSON data. A throw ends the connection. */
  onRecord(json: unknown, record: SseRecord): void;
  /** Exactly once, however the connection ended; `status` is the HTTP status, 0 when none came. */
  onEnd(status: number): void;
}

export interface SseConnection {
  abort(): void;
}

export function openSseConnection(url: string, apiKey: string, handlers: SseConnectionHandlers): SseConnection {
  const controller = new AbortController();
  void run(url, apiKey, controller.signal, handlers);
  return { abort: () => controller.abort() };
}

async function run(url: string, apiKey: string, signal: AbortSignal, h: SseConnectionHandlers): Promise<void> {
  let status = 0;
  try {
    const res = await fetch(url, {
      headers: { Authorization: 'Bearer ' + apiKey, Accept: 'text/event-stream' },
      signal,
    });
    status = res.status;
    if (status < 200 || status > 299 || !res.body) {
      // Let the connection go; the answer's body is of no interest.
      void res.body?.cancel().catch(() => {});
      return;
    }
    h.onOpen?.();
    const reader = res.body.getReader();
    let failed: unknown = null;
    const decoder = new SseDecoder((record) => {
      if (failed !== null) return;
      const json = recordJson(record);
      if (json === undefined) return;
      try {
        h.onRecord(json, record);
      } catch (err) {
        failed = err ?? new Error('record handler failed');
      }
    });
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        h.onChunk?.();
        decoder.push(value);
        if (failed !== null) {
          console.warn('[node] a stream listener failed; the connection ends:', failed);
          break;
        }
      }
    } finally {
      reader.cancel().catch(() => {});
    }
  } catch {
    // Network failure or abort: both simply end the connection.
  } finally {
    h.onEnd(status);
  }
}
