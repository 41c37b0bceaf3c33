// The gateway's STUN address, read from its health route and kept for ten minutes; a reply without one,
// or any failure, gives no servers and is not kept, so the next attempt asks again.

export const STUN_CACHE_MS = 600_000;

const cache = new Map<string, { list: string[]; at: number }>();

export async function stunServers(httpBase: string | null, fetchFn: typeof fetch = fetch, now: () => number = Date.now): Promise<string[]> {
  if (!httpBase) return [];
  const kept = cache.get(httpBase);
  if (kept && now() - kept.at < STUN_CACHE_MS) return kept.list;
  try {
    const res = await fetchFn(httpBase + '/healthz');
    if (!res.ok) return [];
    const body = (await res.json()) as { stun?: unknown } | null;
    if (typeof body?.stun !== 'string' || body.stun === '') return [];
    const list = [body.stun];
    cache.set(httpBase, { list, at: now() });
    return list;
  } catch {
    return [];
  }
}

/** Forgets every kept list (tests). */
export function clearStunCache(): void {
  cache.clear();
}
