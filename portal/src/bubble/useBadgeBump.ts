import { useState } from 'react';

/**
 * A number that grows whenever the count text or the mode changed and there is a count to show: it keys
 * the count element, so the bump animation plays again. Derived during render, so it never lags a frame.
 */
export function useBadgeBump(count: string, mode: string): number {
  const [seen, setSeen] = useState({ count, mode, bump: 0 });
  if (seen.count !== count || seen.mode !== mode) {
    const next = { count, mode, bump: count !== '' ? seen.bump + 1 : seen.bump };
    setSeen(next);
    return next.bump;
  }
  return seen.bump;
}
