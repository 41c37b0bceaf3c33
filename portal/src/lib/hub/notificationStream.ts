import { rewriteHubUrl } from './request';

// The Hub's notification event stream. No time-out and no retry here: the realtime channel decides
// when to come back.

export function openNotificationStream(
  baseUrl: string,
  token: string,
  onData: (notification: unknown) => void,
  onEnd?: () => void,
  onActivity?: () => void,
): () => void {
  const controller = new AbortController();
  let closed = false;
  const end = () => {
    if (!closed) onEnd?.();
  };

  const run = async () => {
    const url = rewriteHubUrl(baseUrl).replace(/\/$/, '') + '/api/hub/notifications/stream';
    const res = await fetch(url, {
      headers: { Accept: 'text/event-stream', Authorization: 'Bearer ' + token },
      signal: controller.signal,
    });
    if (res.status < 200 || res.status > 299 || !res.body) return;
    const reader = res.body.getReader();
    const decoder = new TextDecoder();
    let buffer = '';
    let heldCr = '';
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return;
      onActivity?.();
      // Line ends may be CRLF; a CR at a chunk's end waits for its LF, so one event never splits in two.
      let chunk = heldCr + decoder.decode(value, { stream: true });
      heldCr = chunk.endsWith('\r') ? '\r' : '';
      if (heldCr) chunk = chunk.slice(0, -1);
      buffer += chunk.replace(/\r\n?/g, '\n');
      let cut: number;
      while ((cut = buffer.indexOf('\n\n')) >= 0) {
        const block = buffer.slice(0, cut);
        buffer = buffer.slice(cut + 2);
        const data = block
          .split('\n')
          .filter((line) => line.startsWith('data:'))
          .map((line) => line.slice(5).trim())
          .join('\n');
        if (!data) continue;
        let parsed: unknown;
        try {
          parsed = JSON.parse(data);
        } catch {
          continue;
        }
        onData(parsed);
      }
    }
  };

  run().then(end, end);
  return () => {
    closed = true;
    controller.abort();
  };
}
