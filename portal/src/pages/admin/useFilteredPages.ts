// A paged admin list under a set of filters: the search box's draft, the committed filters, and one page of
// rows loaded for them. Committing a filter goes back to the first page, so a narrower query never opens on
// a page it no longer has.

import { useCallback, useState } from 'react';
import { hubTarget, type HubTarget } from './adminSession';
import { usePagedList, type PageRequest, type PagedList } from './usePagedList';

/** One page of a Hub list as the admin API answers it. */
export type FilteredPageLoader<R, F> = (hub: HubTarget, filters: F, paging: PageRequest) => Promise<{ items?: R[]; total?: number } | null | undefined>;

export interface FilteredPages<R, F> extends PagedList<R> {
  /** The search box's text, committed on Enter. */
  draft: string;
  setDraft: (draft: string) => void;
  filters: F;
  /** Applies filters and goes back to the first page. */
  commit: (next: Partial<F>) => void;
  /** A row action runs (the list's buttons wait for it). */
  busy: boolean;
  /** Runs a row action against the Hub; its failure shows as the list's error. */
  act: (run: (hub: HubTarget) => Promise<void>) => Promise<void>;
}

/** `load` should be a module-level function: a new one each render would load again each render. */
export function useFilteredPages<R, F extends object>(initial: F, load: FilteredPageLoader<R, F>): FilteredPages<R, F> {
  const [draft, setDraft] = useState('');
  const [filters, setFilters] = useState<F>(initial);
  const [busy, setBusy] = useState(false);

  const fetchPage = useCallback(
    async (hub: HubTarget, paging: PageRequest) => {
      const answer = await load(hub, filters, paging);
      return { rows: answer?.items ?? [], total: answer?.total ?? 0 };
    },
    [load, filters],
  );
  const list = usePagedList(fetchPage);

  const { setPage } = list;
  const commit = (next: Partial<F>) => {
    setPage(0);
    setFilters((f) => ({ ...f, ...next }));
  };

  const { setError } = list;
  const act = async (run: (hub: HubTarget) => Promise<void>) => {
    const hub = hubTarget();
    if (!hub) return;
    setBusy(true);
    setError(null);
    try {
      await run(hub);
    } catch (e) {
      setError(e ?? new Error(String(e)));
    } finally {
      setBusy(false);
    }
  };

  return { ...list, draft, setDraft, filters, commit, busy, act };
}
