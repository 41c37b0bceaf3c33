// Small helpers that every Hub operation uses to build its path and query.

/** One path segment: ids are always percent-encoded, so an id can never reach another route. */
export const seg = (id: string | number): string => encodeURIComponent(String(id));

/** The whole part of `value` held within [min, max]; `fallback` when absent or not a number. */
export function clampInt(value: number | undefined, fallback: number, min: number, max = Infinity): number {
  const n = typeof value === 'number' && Number.isFinite(value) ? Math.trunc(value) : fallback;
  return Math.min(max, Math.max(min, n));
}
