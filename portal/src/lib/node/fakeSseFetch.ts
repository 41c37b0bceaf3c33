// Test helper: a fetch whose event-stream answers the test writes by hand, so that stream sharing, close
// delays, staleness and retries can be driven with fake timers. Other requests answer `json(url)`.

export interface FakeStream {
  url: string;
  status: number;
  aborted: boolean;
  ended: boolean;
  /** Sends text as one chunk. */
  send(text: string): void;
  /** Ends the body as the server would. */
  end(): void;
  /** Ends the body with a network error. */
  fail(): void;
}

export interface FakeSseFetch {
  fetch: typeof fetch;
  streams: FakeStream[];
  /** Streams opened on URLs containing `part`. */
  opened(part: string): FakeStream[];
  /** Status for the next streams on URLs containing a part (default 200). */
  statusFor: Map<string, number>;
  /** When set, an aborted stream ends only when `release` is called (a read that ends late). */
  holdAborts: boolean;
  release(stream: FakeStream): void;
  requests: string[];
}

export function fakeSseFetch(json: (url: string) => unknown = () => ({ data: null })): FakeSseFetch {
  const encoder = new TextEncoder();
  const streams: FakeStream[] = [];
  const held = new Map<FakeStream, () => void>();
  const state: FakeSseFetch = {
    streams,
    statusFor: new Map(),
    holdAborts: false,
    requests: [],
    opened: (part) => streams.filter((s) => s.url.includes(part)),
    release(stream) {
      held.get(stream)?.();
      held.delete(stream);
    },
    fetch: (async (input: RequestInfo | URL, init?: RequestInit) => {
      const url = String(input);
      state.requests.push(url);
      if (!url.includes('/stream')) {
        return new Response(JSON.stringify(json(url)), { status: 200 });
      }
      let status = 200;
      for (const [part, s] of state.statusFor) if (url.includes(part)) status = s;
      let controller!: ReadableStreamDefaultController<Uint8Array>;
      const body = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
      const stream: FakeStream = {
        url,
        status,
        aborted: false,
        ended: false,
        send: (text) => controller.enqueue(encoder.encode(text)),
        end: () => {
          if (stream.ended) return;
          stream.ended = true;
          controller.close();
        },
        fail: () => {
          if (stream.ended) return;
          stream.ended = true;
          controller.error(new TypeError('network error'));
        },
      };
      streams.push(stream);
      init?.signal?.addEventListener('abort', () => {
        stream.aborted = true;
        const finish = () => {
          if (stream.ended) return;
          stream.ended = true;
          controller.error(new DOMException('The operation was aborted.', 'AbortError'));
        };
        if (state.holdAborts) held.set(stream, finish);
        else finish();
      });
      return new Response(status >= 200 && status < 300 ? body : null, { status });
    }) as typeof fetch,
  };
  return state;
}

/** Lets pending promise callbacks and stream reads run. */
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise<void>((resolve) => setImmediate(resolve));
}

export const sseEvent = (type: string, record: Record<string, unknown>) =>
  `event: ${type}\ndata: ${JSON.stringify(record)}\n\n`;
