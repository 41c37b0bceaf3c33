import { buildQuery, hubRequest } from './request';
import type { HubNotification } from './types';

// Notifications and the user's notification channels. Settings records are the pages' own types.

export const listNotifications = (base: string, token: string, limit = 50) =>
  hubRequest<{ items: HubNotification[]; unread: number }>(base, token, '/api/hub/notifications' + buildQuery({ limit }));

export const markNotificationsRead = (base: string, token: string, body: { all: true } | { ids: string[] }) =>
  hubRequest<unknown>(base, token, '/api/hub/notifications/read', { method: 'POST', body });

export const getNotifySettings = <T = unknown>(base: string, token: string) =>
  hubRequest<T>(base, token, '/api/hub/notify/settings');

export const saveNotifySettings = <S = unknown>(base: string, token: string, settings: S) =>
  hubRequest<{ settings: S }>(base, token, '/api/hub/notify/settings', { method: 'PUT', body: settings });

export const sendTestNotification = (base: string, token: string) =>
  hubRequest<{ results: Array<{ channelId: string; type: string; ok: boolean; error?: string }> }>(
    base,
    token,
    '/api/hub/notify/test',
    { method: 'POST' },
  );

export const listNotifyEvents = (base: string, token: string, limit = 50) =>
  hubRequest<{ items: Array<{ id: string; title: string; createdAt: string }> }>(
    base,
    token,
    '/api/hub/notify/events' + buildQuery({ limit }),
  );

export const getSmtpSettings = <T = unknown>(base: string, token: string) => hubRequest<T>(base, token, '/api/hub/notify/smtp');

export const saveSmtpSettings = <T = unknown>(base: string, token: string, body: Record<string, unknown>) =>
  hubRequest<T>(base, token, '/api/hub/notify/smtp', { method: 'PUT', body });

export const deleteSmtpSettings = <T = unknown>(base: string, token: string) =>
  hubRequest<T>(base, token, '/api/hub/notify/smtp', { method: 'DELETE' });

export const getNotifyPreview = (base: string, token: string) =>
  hubRequest<{ subject: string; text: string; nodeCount: number }>(base, token, '/api/hub/notify/preview');
