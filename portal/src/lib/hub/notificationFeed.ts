import { BoundedSet } from './boundedSet';
import { listNotifications } from './notifyApi';
import { openNotificationStream } from './notificationStream';

// The Hub's notification stream kept open with its own back-off, plus a replay from the list after an
// outage, so that what the stream missed still arrives once.

export const FEED_BACKOFF_START_MS = 5_000;
export const FEED_BACKOFF_MAX_MS = 60_000;
export const FEED_REPLAY_LIMIT = 20;
export const FEED_REPLAY_MARGIN_MS = 5_000;
const SEEN_IDS = 200;

export interface NotificationFeed {
  open(): void;
  close(): void;
}

export function createNotificationFeed(baseUrl: string, token: string, emit: (notification: unknown) => void): NotificationFeed {
  let closeStream: (() => void) | null = null;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let backoff = FEED_BACKOFF_START_MS;
  let delivered = false;
  let outageAt = 0;
  let aliveSinceOutage = false;
  let closed = false;
  const seen = new BoundedSet<string>(SEEN_IDS);

  const deliver = (n: unknown) => {
    const id = n && typeof n === 'object' ? (n as { id?: unknown }).id : undefined;
    if (id !== undefined && id !== null) {
      if (seen.has(String(id))) return;
      seen.add(String(id));
    }
    emit(n);
  };

  const alive = () => {
    delivered = true;
    aliveSinceOutage = true;
    backoff = FEED_BACKOFF_START_MS;
  };

  const replay = (since: number) => {
    listNotifications(baseUrl, token, FEED_REPLAY_LIMIT)
      .then((page) => {
        if (closed) return;
        const stamped = (page?.items ?? [])
          .map((n) => ({ n, at: Date.parse(String(n?.createdAt)) }))
          .filter((x) => Number.isFinite(x.at) && x.at >= since - FEED_REPLAY_MARGIN_MS)
          .sort((a, b) => a.at - b.at);
        for (const { n } of stamped) deliver(n);
      })
      .catch(() => {
        /* the next outage replays again */
      });
  };

  const open = () => {
    if (closed || closeStream) return;
    retryTimer = null;
    if (delivered && outageAt) replay(outageAt);
    closeStream = openNotificationStream(
      baseUrl,
      token,
      (n) => {
        alive();
        deliver(n);
      },
      () => {
        if (closed) return;
        closeStream = null;
        // Failed reconnects extend the outage rather than restart it, so the replay still reaches back
        // to when the stream was last alive.
        if (aliveSinceOutage || !outageAt) outageAt = Date.now();
        aliveSinceOutage = false;
        retryTimer = setTimeout(open, backoff + Math.floor(Math.random() * 1000));
        backoff = Math.min(backoff * 2, FEED_BACKOFF_MAX_MS);
      },
      alive,
    );
  };

  return {
    open,
    close() {
      closed = true;
      if (retryTimer) clearTimeout(retryTimer);
      retryTimer = null;
      closeStream?.();
      closeStream = null;
    },
  };
}
