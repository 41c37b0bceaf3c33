// Page arithmetic shared by the workspace's paged lists, and the pinned-first order of one page.

/** How many pages `total` rows fill; an empty list still has one. */
export function pageCount(total: number, size: number): number {
  return Math.max(1, Math.ceil(total / size));
}

/** The last page that holds rows, for a page asked beyond the end after rows disappeared. */
export function lastFilledPage(total: number, size: number): number {
  return Math.max(0, Math.ceil(total / size) - 1);
}

/** The 1-based numbers of the first and last row shown on `page` (counted from 0). */
export function pageRange(total: number, page: number, size: number): { from: number; to: number } {
  return { from: total === 0 ? 0 : page * size + 1, to: Math.min(total, (page + 1) * size) };
}

/** The rows with the pinned ones first; each part keeps the order it was given. */
export function pinnedFirst<T>(rows: readonly T[], isPinned: (row: T) => boolean): T[] {
  const pinned: T[] = [];
  const rest: T[] = [];
  for (const row of rows) (isPinned(row) ? pinned : rest).push(row);
  return [...pinned, ...rest];
}
