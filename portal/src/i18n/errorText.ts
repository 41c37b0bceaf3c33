// Turns any thrown value into the key of a user-facing text, or into its own message when no key fits.

export type ErrorTextSource = { key: string; params?: Readonly<Record<string, string | number>> } | { message: string };

/** The message of an error, of an error-like object, or the value as text. */
export function errorMessageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return error == null ? '' : String(error);
}

const CLASSES: ReadonlyArray<{ key: string; test: (m: string) => boolean }> = [
  {
    key: 'err.network',
    test: (m) =>
      ['failed to fetch', 'networkerror', 'network error', 'fetch failed', 'econnrefused', 'enotfound', 'offline'].some(
        (s) => m.includes(s),
      ),
  },
  { key: 'err.timeout', test: (m) => ['timeout', 'etimedout', 'timed out'].some((s) => m.includes(s)) },
  {
    key: 'err.unauthorized',
    test: (m) => m.includes('unauthorized') || m.includes('401') || /token.*expired/.test(m) || m.includes('invalid token'),
  },
  {
    key: 'err.server',
    // The bare-status forms come from proxies; "HTTP 5xx" is how the Hub and node clients word any
    // server-side status without a body, so every status of 500 and above is covered.
    test: (m) =>
      ['internal server error', 'bad gateway', 'service unavailable', '502', '503', '504'].some((s) => m.includes(s)) ||
      /\bhttp\s*5\d\d\b/.test(m),
  },
];

/**
 * A Hub error code, or the code of a failure the client words itself, that has an "err." text wins (filled
 * with the error's `params`); otherwise the message is classified as a network,
 * time-out, authorisation or server failure; otherwise the message is shown as it is.
 */
export function errorTextSource(error: unknown, hasKey: (key: string) => boolean): ErrorTextSource {
  const code = error && typeof error === 'object' ? (error as { code?: unknown }).code : undefined;
  if (typeof code === 'string' && code && hasKey('err.' + code)) {
    const params = (error as { params?: unknown }).params;
    return params && typeof params === 'object' ? { key: 'err.' + code, params: params as Record<string, string | number> } : { key: 'err.' + code };
  }
  const message = errorMessageOf(error);
  const lower = message.toLowerCase();
  const hit = CLASSES.find((c) => c.test(lower));
  return hit ? { key: hit.key } : { message };
}
