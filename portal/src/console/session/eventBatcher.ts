// Collects events and hands them on at most once per delay, so that a fast stream of deltas makes few
// renders.

export interface EventBatcher<T> {
  push(list: readonly T[]): void;
  /** Hands the buffer on now (cancelling the timer); an empty buffer calls nothing. */
  flush(): void;
  /** Drops the buffer and cancels the timer. */
  clear(): void;
}

export const EVENT_BATCH_MS = 50;

export function createEventBatcher<T>(onFlush: (list: T[]) => void, delayMs = EVENT_BATCH_MS): EventBatcher<T> {
  let buffer: T[] = [];
  let timer: ReturnType<typeof setTimeout> | null = null;

  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const flush = () => {
    cancel();
    if (buffer.length === 0) return;
    const list = buffer;
    buffer = [];
    onFlush(list);
  };

  return {
    push(list) {
      if (list.length === 0) return;
      for (const item of list) buffer.push(item);
      if (timer === null) timer = setTimeout(flush, delayMs);
    },
    flush,
    clear() {
      cancel();
      buffer = [];
    },
  };
}
