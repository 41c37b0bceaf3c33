// The account's Hub notifications: the latest hundred, which are unread, marking them read one by one or
// all at once, and following a notification's link into the app. New ones arrive through the frame's
// notification counter, and every change of it reloads the list; the frame's unread badge is refreshed
// after each step so that it never lags behind the page.

import { useCallback, useEffect, useState } from 'react';
import { langLocale, useErrorText, useI18n } from '../../i18n';
import { listNotifications, markNotificationsRead } from '../../lib/hub/notifyApi';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { HubNotification } from '../../lib/hub/types';
import { useSimpleAppBar } from '../../context/layout/AppBarProvider';
import { useNotify } from '../../context/notify/NotifyProvider';
import { navigate, normalizeLink } from '../../context/router';
import { Breadcrumb } from '../../ui/widgets/Breadcrumb';
import { Card } from '../../ui/widgets/Card';
import { EmptyState } from '../../ui/widgets/EmptyState';
import { ErrorState } from '../../ui/widgets/ErrorState';
import { PageSkeleton } from '../../ui/widgets/PageSkeleton';
import { cx } from '../../ui/widgets/cx';
import { useLatestGuard } from '../common';
import './notifications.css';

export const NOTIFICATION_LIMIT = 100;

/** A time as the language's date and time when it parses; the text as it is otherwise. */
export function notificationTime(value: string, locale: string): string {
  const d = new Date(value);
  return value && !Number.isNaN(d.getTime()) ? d.toLocaleString(locale) : value;
}

export function NotificationsPage() {
  const { t, lang } = useI18n();
  const errorText = useErrorText();
  const { version, refresh } = useNotify();
  const guard = useLatestGuard();
  const [items, setItems] = useState<HubNotification[]>([]);
  const [unread, setUnread] = useState(0);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<unknown>(null);

  useSimpleAppBar(t('nav.notifications'));

  const load = useCallback(async () => {
    const token = getHubToken();
    if (token) {
      const ticket = guard.next();
      try {
        const answer = await listNotifications(getHubBaseUrl(), token, NOTIFICATION_LIMIT);
        if (guard.isLatest(ticket)) {
          setItems(answer?.items ?? []);
          setUnread(answer?.unread ?? 0);
          setError(null);
        }
      } catch (e) {
        if (guard.isLatest(ticket)) setError(e ?? new Error(String(e)));
      }
    }
    setLoading(false);
    void refresh();
  }, [guard, refresh]);

  // At mount and for every notification the realtime channel delivers.
  useEffect(() => {
    void load();
  }, [load, version]);

  const markAll = async () => {
    const token = getHubToken();
    if (!token) return;
    try {
      await markNotificationsRead(getHubBaseUrl(), token, { all: true });
    } catch (e) {
      setError(e ?? new Error(String(e)));
      return;
    }
    await load();
  };

  const openItem = async (n: HubNotification) => {
    const token = getHubToken();
    if (!n.readAt && token) {
      try {
        await markNotificationsRead(getHubBaseUrl(), token, { ids: [n.id] });
      } catch {
        // Opening matters more than the mark: the item simply stays unread.
      }
    }
    if (n.link) navigate(normalizeLink(n.link));
    else await load();
    void refresh();
  };

  if (loading) return <PageSkeleton />;
  return (
    <div className="notif-page" data-page="notifications">
      <Breadcrumb items={[{ label: t('nav.workspace'), to: '/workspace' }, { label: t('notif.title') }]} />
      {error != null && <ErrorState onRetry={() => void load()}>{errorText(error)}</ErrorState>}
      <Card
        icon="bell"
        tone="rose"
        title={t('notif.all', { n: items.length })}
        extra={
          <span className="notif-head">
            <span className="notif-unread">{t('notif.unread', { n: unread })}</span>
            <button type="button" className="btn btn-small" disabled={unread === 0} onClick={() => void markAll()}>
              {t('notif.markAllRead')}
            </button>
          </span>
        }
      >
        {items.length === 0 ? (
          <EmptyState>{t('notif.empty')}</EmptyState>
        ) : (
          <div className="notif-list">
            {items.map((n) => (
              <button key={n.id} type="button" className="notif-item" data-id={n.id} onClick={() => void openItem(n)}>
                <span className={cx('notif-dot', n.readAt && 'read')} />
                <span className="notif-main">
                  <span className="notif-title">{n.title}</span>
                  {n.body && <span className="notif-body">{n.body}</span>}
                  <span className="notif-time">{notificationTime(n.createdAt, langLocale(lang))}</span>
                </span>
              </button>
            ))}
          </div>
        )}
      </Card>
    </div>
  );
}
