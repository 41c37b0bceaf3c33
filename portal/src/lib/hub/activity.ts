// The order of chats by activity that several pages share: newest first.

export interface ActivityStamped {
  lastStartedAt?: string | null;
  lastCompletedAt?: string | null;
}

const activityKey = (c: ActivityStamped) => c.lastStartedAt || c.lastCompletedAt || '';

export function compareByActivity<T extends ActivityStamped>(a: T, b: T, tie?: (a: T, b: T) => number): number {
  const ka = activityKey(a);
  const kb = activityKey(b);
  if (ka !== kb) return kb.localeCompare(ka);
  return tie ? tie(a, b) : 0;
}
