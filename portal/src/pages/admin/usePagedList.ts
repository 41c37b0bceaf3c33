// The console's paged lists: one page of rows and the total, loaded again whenever the page or the
// query changes. Answers can overtake each other (the audit log asks on every keystroke), so only the
// newest load's answer is applied; a failed load keeps the rows it had and shows its error.

import { useCallback, useEffect, useState } from 'react';
import { useLatestGuard } from '../common';
import { ADMIN_PAGE_SIZE, pageCount } from './adminFormat';
import { hubTarget, type HubTarget } from './adminSession';

export interface PageRequest {
  limit: number;
  offset: number;
}

/** Fetches one page; it changes identity whenever the committed query changes. */
export type PageFetcher<R> = (hub: HubTarget, paging: PageRequest) => Promise<{ rows: R[]; total: number }>;

export interface PagedList<R> {
  rows: R[];
  total: number;
  page: number;
  pages: number;
  setPage: (page: number) => void;
  /** A load is running (or waits for a token). */
  loading: boolean;
  error: unknown;
  setError: (error: unknown) => void;
  reload: () => Promise<void>;
}

export function usePagedList<R>(fetchPage: PageFetcher<R>): PagedList<R> {
  const guard = useLatestGuard();
  const [rows, setRows] = useState<R[]>([]);
  const [total, setTotal] = useState(0);
  const [page, setPage] = useState(0);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<unknown>(null);

  const reload = useCallback(async () => {
    const hub = hubTarget();
    if (!hub) return;
    const ticket = guard.next();
    setLoading(true);
    try {
      const answer = await fetchPage(hub, { limit: ADMIN_PAGE_SIZE, offset: page * ADMIN_PAGE_SIZE });
      if (!guard.isLatest(ticket)) return;
      setRows(answer.rows);
      setTotal(answer.total);
      setError(null);
    } catch (e) {
      if (guard.isLatest(ticket)) setError(e ?? new Error(String(e)));
    } finally {
      if (guard.isLatest(ticket)) setLoading(false);
    }
  }, [fetchPage, page, guard]);

  useEffect(() => {
    void reload();
  }, [reload]);

  return { rows, total, page, pages: pageCount(total), setPage, loading, error, setError, reload };
}
