// The audit log, fifty entries a page. Its two filters act as they are typed, on the page shown; Enter
// or the search button go back to the first page.

import { useCallback, useState, type KeyboardEvent } from 'react';
import { useErrorText, useI18n } from '../../../i18n';
import { adminListAudit } from '../../../lib/hub/adminApi';
import { Button } from '../../../ui/widgets/Button';
import { DataTable, type DataColumn } from '../../../ui/widgets/DataTable';
import { ErrorText } from '../../../ui/widgets/ErrorState';
import { TimeText } from '../../../ui/widgets/TimeText';
import { AdminPager } from '../AdminPager';
import { auditActorLabel, auditDetailText } from '../adminFormat';
import type { AuditEntry } from '../adminTypes';
import { usePagedList, type PageFetcher } from '../usePagedList';

export function AdminAuditTab() {
  const { t } = useI18n();
  const errorText = useErrorText();
  const [action, setAction] = useState('');
  const [actor, setActor] = useState('');

  const fetchPage = useCallback<PageFetcher<AuditEntry>>(
    async ({ base, token }, paging) => {
      const answer = await adminListAudit<AuditEntry>(base, token, { action: action.trim() || undefined, userId: actor.trim() || undefined, ...paging });
      return { rows: answer?.entries ?? [], total: answer?.total ?? 0 };
    },
    [action, actor],
  );
  const list = usePagedList(fetchPage);
  const toFirstPage = () => list.setPage(0);

  const columns: DataColumn<AuditEntry>[] = [
    { key: 'ts', title: t('admin.thTime'), render: (e) => <TimeText value={e.ts} /> },
    { key: 'action', title: t('admin.thAction'), render: (e) => <span className="mono">{e.action}</span> },
    { key: 'actor', title: t('admin.thActor'), render: (e) => <span title={e.userId ?? undefined}>{auditActorLabel(e)}</span> },
    {
      key: 'detail',
      title: t('admin.thDetail'),
      render: (e) => {
        const text = auditDetailText(e.detail);
        return (
          <span className="admin-detail-cell muted mono" title={text}>
            {text}
          </span>
        );
      },
    },
  ];

  const onEnter = (e: KeyboardEvent) => {
    if (e.key === 'Enter') toFirstPage();
  };
  return (
    <div className="admin-list" data-tab="audit">
      {list.error != null && <ErrorText>{errorText(list.error)}</ErrorText>}
      <div className="admin-filters">
        <input
          className="admin-search"
          value={action}
          placeholder={t('admin.auditFilterAction')}
          aria-label={t('admin.auditFilterAction')}
          onChange={(e) => setAction(e.target.value)}
          onKeyDown={onEnter}
        />
        <input
          className="admin-search"
          value={actor}
          placeholder={t('admin.auditFilterUser')}
          aria-label={t('admin.auditFilterUser')}
          onChange={(e) => setActor(e.target.value)}
          onKeyDown={onEnter}
        />
        <Button size="small" onClick={toFirstPage}>
          {t('admin.search')}
        </Button>
        <span className="muted admin-total">{t('admin.usersTotal', { n: list.total })}</span>
      </div>
      <DataTable columns={columns} rows={list.rows} rowKey={(e, i) => (e.ts ?? '') + '-' + i} empty={t('admin.noData')} />
      <AdminPager page={list.page} pages={list.pages} total={list.total} onChange={list.setPage} />
    </div>
  );
}
