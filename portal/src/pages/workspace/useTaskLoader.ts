// Loading the chats tab's pages: on the tab's own changes while it is shown, and shortly after realtime
// activity whatever tab is shown, so the counts on the page follow the devices.

import { useCallback, useEffect, useRef } from 'react';
import { useErrorText } from '../../i18n';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import { useHubRealtime } from '../../lib/hub/useHubRealtime';
import type { HubTaskPage } from '../../lib/hub/types';
import { listHubTasks } from '../../lib/hub/workApi';
import { useLatestGuard } from '../common';
import { lastFilledPage } from './pager';

export type TaskFilter = 'all' | 'running' | 'waiting' | 'error' | 'completed';

export const TASK_PAGE_SIZE = 100;
/** A burst of realtime events costs one request, this long after the first of them. */
export const TASK_REFRESH_DELAY_MS = 1500;
const REFRESHING_KINDS = new Set(['nodeInfo', 'nodeNotify', 'nodeStatus']);

/** The tab's state, held by the workspace page because its tiles set the filter and show the counts. */
export interface TaskTabState {
  filter: TaskFilter;
  setFilter: (filter: TaskFilter) => void;
  /** Counted from 0. */
  page: number;
  setPage: (page: number) => void;
  /** The search box as typed. */
  search: string;
  setSearch: (search: string) => void;
  /** The search text the list was asked for: the typed text, trimmed, once it rested. */
  query: string;
  setQuery: (query: string) => void;
  answer: HubTaskPage | null;
  setAnswer: (answer: HubTaskPage | null) => void;
  error: string;
  setError: (error: string) => void;
}

export function useTaskLoader(state: TaskTabState, active: boolean): () => void {
  const guard = useLatestGuard();
  const errorText = useErrorText();
  const current = useRef({ state, errorText });
  current.current = { state, errorText };
  const { subscribe, connected, fleets } = useHubRealtime();
  const scope = fleets.map((f) => f.id).join('\n');

  const load = useCallback(
    async (filter: TaskFilter, page: number, query: string) => {
      const token = getHubToken();
      if (!token) return;
      const ticket = guard.next();
      try {
        const answer = await listHubTasks(getHubBaseUrl(), token, { limit: TASK_PAGE_SIZE, offset: page * TASK_PAGE_SIZE, status: filter, q: query });
        if (!guard.isLatest(ticket)) return;
        const { state: s } = current.current;
        const total = answer.total ?? 0;
        const last = lastFilledPage(total, TASK_PAGE_SIZE);
        if ((answer.items ?? []).length === 0 && page > 0 && total > 0 && last < page) {
          // Chats went away under the page: land on the last page that has any; that change loads it.
          s.setPage(last);
          return;
        }
        s.setAnswer(answer);
        s.setError('');
      } catch (e) {
        if (guard.isLatest(ticket)) current.current.state.setError(current.current.errorText(e));
      }
    },
    [guard],
  );

  const { filter, page, query } = state;
  useEffect(() => {
    if (active) void load(filter, page, query);
  }, [active, filter, page, query, load]);

  // The subscription is renewed when the channel connects or its scope changes; a refresh pending from
  // the old one is dropped with it.
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const off = subscribe((event) => {
      if (!REFRESHING_KINDS.has(event.kind) || timer !== undefined) return;
      timer = setTimeout(() => {
        timer = undefined;
        const s = current.current.state;
        void load(s.filter, s.page, s.query);
      }, TASK_REFRESH_DELAY_MS);
    });
    return () => {
      off();
      clearTimeout(timer);
    };
  }, [subscribe, connected, scope, load]);

  return useCallback(() => {
    const s = current.current.state;
    void load(s.filter, s.page, s.query);
  }, [load]);
}

/** The search box's text becomes the applied search once it has rested, which returns the list to page 1. */
export function useSearchDebounce(search: string, apply: (query: string) => void, delayMs = 250): void {
  const seen = useRef(search);
  const applyRef = useRef(apply);
  applyRef.current = apply;
  useEffect(() => {
    if (seen.current === search) return;
    seen.current = search;
    const timer = setTimeout(() => applyRef.current(search.trim()), delayMs);
    return () => clearTimeout(timer);
  }, [search, delayMs]);
}
