// Work done in the page's idle time, a slice at a time between frames, so that a scroll or a key press
// never waits for it. Where the engine has no idle callback (WebKitGTK), short timer slices stand in.

const FALLBACK_SLICE_MS = 6;
const FALLBACK_GAP_MS = 16;
/** An idle callback that has waited this long runs anyway, so a page that is never idle still gets there. */
const IDLE_TIMEOUT_MS = 1_000;

interface IdleHost {
  requestIdleCallback?: (run: (deadline: IdleDeadline) => void, options?: { timeout: number }) => number;
  cancelIdleCallback?: (handle: number) => void;
}

/**
 * Runs `step` in idle slices until it answers false. `step` gets the milliseconds left in its slice and
 * should do at least one piece of work per call, so that progress never depends on how idle the page is.
 * Answers the stop function.
 */
export function runWhenIdle(step: (timeLeft: () => number) => boolean): () => void {
  const host = globalThis as IdleHost;
  let stopped = false;
  let idleHandle: number | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const run = (timeLeft: () => number) => {
    idleHandle = null;
    timer = null;
    if (stopped) return;
    if (step(timeLeft) && !stopped) schedule();
  };
  const schedule = () => {
    if (host.requestIdleCallback) {
      idleHandle = host.requestIdleCallback((deadline) => run(() => deadline.timeRemaining()), { timeout: IDLE_TIMEOUT_MS });
    } else {
      timer = setTimeout(() => {
        const end = performance.now() + FALLBACK_SLICE_MS;
        run(() => Math.max(0, end - performance.now()));
      }, FALLBACK_GAP_MS);
    }
  };
  schedule();
  return () => {
    stopped = true;
    if (idleHandle !== null) host.cancelIdleCallback?.(idleHandle);
    if (timer !== null) clearTimeout(timer);
  };
}
