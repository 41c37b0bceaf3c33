// A device's activity log as the Hub keeps it, fifty entries at a time.

import { useCallback, useEffect, useRef, useState } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { listNodeActivity } from '../../lib/hub/fleetApi';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { NodeActivityEntry } from '../../lib/hub/types';
import { RelativeTime } from '../../ui/common/RelativeTime';
import { Button } from '../../ui/widgets/Button';
import { cx } from '../../ui/widgets/cx';
import { Modal } from '../../ui/widgets/Modal';
import { useLatestGuard } from '../common';
import { activityActionKey, activityChips, activityEntriesOf, ACTIVITY_PAGE_SIZE, needsCommandHint, resultTag, roleKey } from './shareModel';
import './devices.css';

export interface NodeActivityDialogProps {
  nodeId: string;
  nodeLabel: string;
  selfUserId?: string;
  onClose: () => void;
}

export function NodeActivityDialog({ nodeId, nodeLabel, selfUserId, onClose }: NodeActivityDialogProps) {
  const { t } = useI18n();
  // Read through a ref: the text follows the language, and a language switch must not load the log afresh,
  // which would drop the pages Load more added.
  const shownErrorText = useErrorText();
  const errorText = useRef(shownErrorText);
  errorText.current = shownErrorText;
  const guard = useLatestGuard();
  const [entries, setEntries] = useState<NodeActivityEntry[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(true);
  const [fetching, setFetching] = useState(false);
  const [error, setError] = useState('');

  const loadPage = useCallback(
    async (offset: number) => {
      const token = getHubToken();
      if (!token) return;
      const ticket = guard.next();
      setFetching(true);
      try {
        const page = await listNodeActivity(getHubBaseUrl(), token, nodeId, { limit: ACTIVITY_PAGE_SIZE, offset });
        if (!guard.isLatest(ticket)) return;
        const items = activityEntriesOf(page);
        setEntries((prev) => (offset === 0 ? items : [...prev, ...items]));
        setTotal(Number(page?.total) || 0);
        setError('');
      } catch (e) {
        if (guard.isLatest(ticket)) setError(errorText.current(e));
      } finally {
        if (guard.isLatest(ticket)) {
          setLoading(false);
          setFetching(false);
        }
      }
    },
    [nodeId, guard],
  );

  useEffect(() => {
    void loadPage(0);
  }, [loadPage]);

  return (
    <Modal title={t('share.activity') + ' · ' + nodeLabel} icon="activity" onClose={onClose} className="dv-activity">
      {error && <div className="msg-err">{error}</div>}
      {!loading && needsCommandHint(entries) && <div className="notice">{t('share.activityNoCommandHint')}</div>}
      {loading ? (
        <div className="muted">{t('common.loading')}</div>
      ) : entries.length === 0 ? (
        <div className="muted">{t('share.activityEmpty')}</div>
      ) : (
        <div className="dv-act-list">
          {entries.map((e, i) => {
            const tag = resultTag(e.result);
            const via = e.actor.via;
            const known = activityActionKey(e.action);
            return (
              // The Hub's ids are unique; the place in the list only keeps an entry without one apart.
              <div key={e.id || '#' + i} className={cx('ws-row ws-act-row', e.result !== 'ok' && 'is-bad')} data-action={e.action}>
                <div className="ws-act-top">
                  <RelativeTime iso={e.ts} className="ws-act-time" />
                  <span className="ws-act-actor" title={e.actor.label}>
                    {e.actor.label}
                  </span>
                  {selfUserId && e.actor.userId === selfUserId && <span className="ws-tag ws-tag-ok">{t('share.roleSelf')}</span>}
                  <span className={cx('ws-tag', via === 'operator' && 'ws-tag-info')}>{t(roleKey(via))}</span>
                  <span className="dv-spacer" />
                  <span className={cx('ws-tag', tag.className)}>{t(tag.key)}</span>
                </div>
                <div className="ws-act-bottom">
                  <span className="ws-act-do">{known ? t(known) : e.summary}</span>
                  {activityChips(e).map((c) => (
                    <span key={c.key} className="ws-act-chip">
                      <span className="muted">{t(c.key)}</span> <code>{c.value}</code>
                    </span>
                  ))}
                </div>
              </div>
            );
          })}
        </div>
      )}
      <div className="modal-actions">
        {entries.length < total && (
          // A press while a page is on its way is ignored, so no page is appended twice.
          <Button size="small" disabled={loading || fetching} onClick={() => void loadPage(entries.length)}>
            {t('share.loadMore')}
          </Button>
        )}
        <Button onClick={onClose}>{t('common.close')}</Button>
      </div>
    </Modal>
  );
}
