// A filtered admin list as it shows: its load error, the filter row (the search box, committed on Enter or
// with the search button, the status filter, the list's own filters and the total), the table, the pager,
// and the dialog a row action opens.

import type { ReactNode } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { Button } from '../../ui/widgets/Button';
import { ErrorText } from '../../ui/widgets/ErrorState';
import { Select } from '../../ui/widgets/Select';
import { AdminPager } from './AdminPager';
import type { FilteredPages } from './useFilteredPages';

export interface AdminFilteredListProps {
  /** The tab's name in `data-tab`. */
  tab: string;
  list: FilteredPages<unknown, { q: string; status: string }>;
  placeholder: string;
  /** A button beside the box that commits it too. */
  searchButton?: boolean;
  /** The statuses a row can have, offered after "all statuses". */
  statuses: readonly { value: string; label: string }[];
  /** The list's own filters, between the search box and the total. */
  filters?: ReactNode;
  /** The row action's confirmation, while one is asked. */
  dialog?: ReactNode;
  /** The table. */
  children: ReactNode;
}

export function AdminFilteredList({ tab, list, placeholder, searchButton = false, statuses, filters, dialog, children }: AdminFilteredListProps) {
  const { t } = useI18n();
  const errorText = useErrorText();
  const { draft, setDraft, commit } = list;
  return (
    <div className="admin-list" data-tab={tab}>
      {list.error != null && <ErrorText>{errorText(list.error)}</ErrorText>}
      <div className="admin-filters">
        <input
          className="admin-search"
          value={draft}
          placeholder={placeholder}
          aria-label={placeholder}
          onChange={(e) => setDraft(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') commit({ q: draft.trim() });
          }}
        />
        {searchButton && (
          <Button size="small" onClick={() => commit({ q: draft.trim() })}>
            {t('admin.search')}
          </Button>
        )}
        <Select
          size="sm"
          title={t('admin.thStatus')}
          value={list.filters.status}
          onChange={(status) => commit({ status })}
          options={[{ value: '', label: t('admin.allStatus') }, ...statuses]}
        />
        {filters}
        <span className="muted admin-total">{t('admin.usersTotal', { n: list.total })}</span>
      </div>
      {children}
      <AdminPager page={list.page} pages={list.pages} total={list.total} onChange={list.setPage} />
      {dialog}
    </div>
  );
}
