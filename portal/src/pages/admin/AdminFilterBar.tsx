// The filter row above a filtered admin list: its load error, the search box (committed on Enter or with
// the search button), the list's own filters and the total.

import type { ReactNode } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { Button } from '../../ui/widgets/Button';
import { ErrorText } from '../../ui/widgets/ErrorState';
import type { FilteredPages } from './useFilteredPages';

export interface AdminFilterBarProps {
  list: FilteredPages<unknown, { q: string }>;
  placeholder: string;
  /** A button beside the box that commits it too. */
  searchButton?: boolean;
  /** The list's own filters, between the search box and the total. */
  children?: ReactNode;
}

export function AdminFilterBar({ list, placeholder, searchButton = false, children }: AdminFilterBarProps) {
  const { t } = useI18n();
  const errorText = useErrorText();
  const { draft, setDraft, commit } = list;
  return (
    <>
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
        {children}
        <span className="muted admin-total">{t('admin.usersTotal', { n: list.total })}</span>
      </div>
    </>
  );
}
