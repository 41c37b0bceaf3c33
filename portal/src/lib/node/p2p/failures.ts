// The memory of peer-to-peer failures per node, project and file, in the browser's local storage: after
// two failures within ten minutes a file goes straight to the gateway link until ten minutes have passed
// since the last one; a success clears the count.

export const P2P_FAIL_PREFIX = 'vyagent.p2p.fail:';
export const P2P_FAILURE_LIMIT = 2;
export const P2P_FAILURE_WINDOW_MS = 600_000;

export interface FailureStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export function failureKey(nodeId: string, projectId: string, path: string): string {
  return `${P2P_FAIL_PREFIX}${nodeId}:${projectId}:${path}`;
}

/** Failures that still count: none without a time or when the last one lies more than ten minutes back. */
export function countedFailures(store: FailureStore | null, key: string, now: number): number {
  try {
    const record = JSON.parse(store?.getItem(key) ?? 'null') as { n?: unknown; at?: unknown } | null;
    const n = Number(record?.n);
    const at = Number(record?.at);
    if (!record || !Number.isFinite(n) || n < 0 || !Number.isFinite(at) || now - at > P2P_FAILURE_WINDOW_MS) return 0;
    return n;
  } catch {
    return 0;
  }
}

export function recordFailure(store: FailureStore | null, key: string, now: number): void {
  try {
    store?.setItem(key, JSON.stringify({ n: countedFailures(store, key, now) + 1, at: now }));
  } catch {
    // A full or closed storage only costs the memory of this failure.
  }
}

export function clearFailures(store: FailureStore | null, key: string): void {
  try {
    store?.removeItem(key);
  } catch {
    // as above
  }
}
