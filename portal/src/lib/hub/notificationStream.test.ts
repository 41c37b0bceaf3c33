import { afterEach, describe, expect, it, vi } from 'vitest';
import { openNotificationStream } from './notificationStream';
import { setHubUrlRewriter } from './request';

function streamOf(chunks: string[]) {
  const enc = new TextEncoder();
  return new ReadableStream<Uint8Array>({
    start(c) {
      for (const ch of chunks) c.enqueue(enc.encode(ch));
      c.close();
    },
  });
}

afterEach(() => {
  vi.unstubAllGlobals();
  setHubUrlRewriter(null);
});

async function run(status: number, chunks: string[] | null) {
  const fetchMock = vi.fn(async () => new Response(chunks ? streamOf(chunks) : null, { status }));
  vi.stubGlobal('fetch', fetchMock);
  const data: unknown[] = [];
  const activity = vi.fn();
  await new Promise<void>((resolve) => openNotificationStream('https://hub.test/', 'tok', (d) => data.push(d), resolve, activity));
  return { data, activity, fetchMock };
}

describe('openNotificationStream', () => {
  it('parses events across chunk borders, CRLF line ends included, and skips what is not JSON', async () => {
    const { data, activity, fetchMock } = await run(200, [
      ': hello\n\ndata: {"id":"1",',
      '"title":"a"}\n\n',
      'data: not json\n\n',
      'event: x\r\ndata:  {"id":"2"}\r',
      '\n\r\n',
      'data: [1,\ndata: 2]\n\n',
    ]);
    expect(data).toEqual([{ id: '1', title: 'a' }, { id: '2' }, [1, 2]]);
    expect(activity).toHaveBeenCalledTimes(6);
    expect(fetchMock).toHaveBeenCalledWith('https://hub.test/api/hub/notifications/stream', expect.objectContaining({ headers: { Accept: 'text/event-stream', Authorization: 'Bearer tok' } }));
  });

  it('ends at once on a refusal', async () => {
    const { data } = await run(401, null);
    expect(data).toEqual([]);
  });

  it('closing stops it without calling the end handler', async () => {
    vi.stubGlobal('fetch', vi.fn(async (_u: string, init: RequestInit) => new Promise((_r, reject) => init.signal!.addEventListener('abort', () => reject(new Error('aborted'))))));
    const onEnd = vi.fn();
    const close = openNotificationStream('https://hub.test', 't', () => {}, onEnd);
    close();
    await new Promise((r) => setTimeout(r, 10));
    expect(onEnd).not.toHaveBeenCalled();
  });
});
