// Every sign-up attempt, fifty a page, searched by address or name and filtered by outcome.

import { useCallback, useState } from 'react';
import { useErrorText, useI18n } from '../../../i18n';
import { adminListRegisterAttempts } from '../../../lib/hub/adminApi';
import { Badge } from '../../../ui/widgets/Badge';
import { Button } from '../../../ui/widgets/Button';
import { DataTable, type DataColumn } from '../../../ui/widgets/DataTable';
import { ErrorText } from '../../../ui/widgets/ErrorState';
import { Select } from '../../../ui/widgets/Select';
import { TimeText } from '../../../ui/widgets/TimeText';
import { AdminPager } from '../AdminPager';
import type { RegisterAttempt } from '../adminTypes';
import { usePagedList, type PageFetcher } from '../usePagedList';

/** The outcome filter as the Hub's flag: "1" and "0" ask for successes or failures, "" for both. */
export function successFlag(choice: string): boolean | undefined {
  return choice === '1' ? true : choice === '0' ? false : undefined;
}

export function AdminRegisterTab() {
  const { t } = useI18n();
  const errorText = useErrorText();
  const [draft, setDraft] = useState('');
  const [q, setQ] = useState('');
  const [result, setResult] = useState('');

  const fetchPage = useCallback<PageFetcher<RegisterAttempt>>(
    async ({ base, token }, paging) => {
      const answer = await adminListRegisterAttempts<RegisterAttempt>(base, token, { q: q || undefined, success: successFlag(result), ...paging });
      return { rows: answer?.entries ?? [], total: answer?.total ?? 0 };
    },
    [q, result],
  );
  const list = usePagedList(fetchPage);

  const search = () => {
    list.setPage(0);
    setQ(draft.trim());
  };

  const columns: DataColumn<RegisterAttempt>[] = [
    { key: 'ts', title: t('admin.thTime'), render: (r) => <TimeText value={r.ts} /> },
    { key: 'source', title: t('admin.thSource'), render: (r) => (r.source === 'auto_login' ? t('admin.regSourceAuto') : t('admin.regSourceRegister')) },
    {
      key: 'account',
      title: t('admin.thAccount'),
      render: (r) => (
        <>
          <div>{r.email || r.phone || '-'}</div>
          {r.email && r.phone && <div className="muted mono admin-sub">{r.phone}</div>}
        </>
      ),
    },
    { key: 'nickname', title: t('admin.thNickname'), render: (r) => r.nickname || '-' },
    { key: 'result', title: t('admin.thResult'), render: (r) => <Badge ok={r.success}>{r.success ? t('admin.regSuccess') : t('admin.regFailed')}</Badge> },
    {
      key: 'reason',
      title: t('admin.thReason'),
      render: (r) =>
        r.success ? (
          <span className="muted">-</span>
        ) : (
          <>
            <div className="mono">{r.errorCode || '-'}</div>
            {r.errorMessage && <div className="muted admin-sub">{r.errorMessage}</div>}
          </>
        ),
    },
    {
      key: 'ip',
      title: t('admin.thIp'),
      render: (r) => (
        <span className="mono" title={r.userAgent ?? undefined}>
          {r.ip || '-'}
        </span>
      ),
    },
  ];

  return (
    <div className="admin-list" data-tab="register">
      {list.error != null && <ErrorText>{errorText(list.error)}</ErrorText>}
      <div className="admin-filters">
        <input
          className="admin-search"
          value={draft}
          placeholder={t('admin.regFilterKeyword')}
          aria-label={t('admin.regFilterKeyword')}
          onChange={(e) => setDraft(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') search();
          }}
        />
        <Button size="small" onClick={search}>
          {t('admin.search')}
        </Button>
        <Select
          size="sm"
          title={t('admin.thResult')}
          value={result}
          onChange={(value) => {
            list.setPage(0);
            setResult(value);
          }}
          options={[
            { value: '', label: t('admin.regAllResults') },
            { value: '1', label: t('admin.regSuccess') },
            { value: '0', label: t('admin.regFailed') },
          ]}
        />
        <span className="muted admin-total">{t('admin.usersTotal', { n: list.total })}</span>
      </div>
      <DataTable columns={columns} rows={list.rows} rowKey={(r) => r.id} empty={t('admin.noData')} />
      <AdminPager page={list.page} pages={list.pages} total={list.total} onChange={list.setPage} />
    </div>
  );
}
