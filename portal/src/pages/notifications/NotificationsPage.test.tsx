import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../i18n';
import { listNotifications, markNotificationsRead } from '../../lib/hub/notifyApi';
import { saveHubSession } from '../../lib/hub/session';
import type { HubNotification } from '../../lib/hub/types';
import { NotifyContext, type NotifyValue } from '../../context/notify/NotifyProvider';
import { NotificationsPage } from './NotificationsPage';

// The notifications page on a fake Hub client and a fake notification counter: marks, reloads, the badge
// refresh and where a notification's link leads.

vi.mock('../../lib/hub/notifyApi', () => ({ listNotifications: vi.fn(), markNotificationsRead: vi.fn() }));
const listApi = vi.mocked(listNotifications);
const markApi = vi.mocked(markNotificationsRead);

const item = (id: string, over: Partial<HubNotification> = {}): HubNotification => ({
  id,
  title: 'Title ' + id,
  createdAt: '2026-12-01T08:00:00Z',
  readAt: null,
  ...over,
});

let refresh: ReturnType<typeof vi.fn>;
const settle = () => act(async () => {
  for (let i = 0; i < 6; i++) await Promise.resolve();
});

async function mount(version = 0) {
  const notify = (v: number): NotifyValue => ({ unread: 0, version: v, dismissToast: () => {}, refresh: refresh as unknown as () => Promise<void> });
  const ui = (v: number) => (
    <I18nProvider>
      <NotifyContext.Provider value={notify(v)}>
        <NotificationsPage />
      </NotifyContext.Provider>
    </I18nProvider>
  );
  const view = render(ui(version));
  await settle();
  return { bump: async (v: number) => {
    view.rerender(ui(v));
    await settle();
  } };
}

beforeEach(() => {
  localStorage.clear();
  saveHubSession('http://hub.test', 'tok');
  window.history.replaceState(null, '', '/notifications');
  refresh = vi.fn(async () => {});
  listApi.mockReset();
  markApi.mockReset().mockResolvedValue(null);
});
afterEach(cleanup);

describe('NotificationsPage', () => {
  it('lists up to 100 with the listed count in the title and the Hub\'s unread count; mark-all is off with nothing unread', async () => {
    listApi.mockResolvedValue({ items: [item('a', { readAt: '2026-12-02T00:00:00Z' }), item('b', { createdAt: 'yesterday-ish' })], unread: 0 });
    await mount();
    expect(listApi).toHaveBeenCalledWith('http://hub.test', 'tok', 100);
    expect(screen.getByText('All messages (2)')).toBeTruthy();
    expect(screen.getByText('Unread 0')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Mark all read' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('yesterday-ish')).toBeTruthy(); // a time that does not parse stays as it is
    expect(document.querySelectorAll('.notif-dot.read')).toHaveLength(1);
    expect(refresh).toHaveBeenCalled();
  });

  it('opening an unread one without a link marks it, reloads and refreshes the badge; a read one sends no mark', async () => {
    listApi.mockResolvedValueOnce({ items: [item('a'), item('b', { readAt: 'x' })], unread: 1 });
    listApi.mockResolvedValue({ items: [item('a', { readAt: 'now' }), item('b', { readAt: 'x' })], unread: 0 });
    await mount();
    refresh.mockClear();
    fireEvent.click(screen.getByText('Title a'));
    await settle();
    expect(markApi).toHaveBeenCalledWith('http://hub.test', 'tok', { ids: ['a'] });
    expect(listApi).toHaveBeenCalledTimes(2);
    expect(document.querySelectorAll('.notif-dot.read')).toHaveLength(2);
    expect(refresh).toHaveBeenCalled();
    markApi.mockClear();
    fireEvent.click(screen.getByText('Title b'));
    await settle();
    expect(markApi).not.toHaveBeenCalled();
  });

  it.each([
    ['https://hub.example/app#/fleets/g1/nodes/box7', '/fleets/g1/nodes/box7'],
    ['jobs', '/jobs'],
    ['https://hub.example/workspace?tab=tasks', '/workspace?tab=tasks'],
  ])('a link %s leads to %s without reloading the list', async (link, route) => {
    listApi.mockResolvedValue({ items: [item('a', { link })], unread: 1 });
    await mount();
    fireEvent.click(screen.getByText('Title a'));
    await settle();
    expect(window.location.pathname + window.location.search).toBe(route);
    expect(listApi).toHaveBeenCalledTimes(1);
  });

  it('a failed single mark still follows the link', async () => {
    listApi.mockResolvedValue({ items: [item('a', { link: '/jobs' })], unread: 1 });
    markApi.mockRejectedValue(new Error('down'));
    await mount();
    fireEvent.click(screen.getByText('Title a'));
    await settle();
    expect(window.location.pathname).toBe('/jobs');
  });

  it('a new notification from the realtime channel reloads the list', async () => {
    listApi.mockResolvedValueOnce({ items: [], unread: 0 }).mockResolvedValue({ items: [item('new')], unread: 1 });
    const { bump } = await mount(0);
    expect(screen.getByText('No messages')).toBeTruthy();
    await bump(1);
    expect(screen.getByText('Title new')).toBeTruthy();
  });

  it('mark all read reloads; when it fails the error shows and the list stays', async () => {
    listApi.mockResolvedValue({ items: [item('a')], unread: 1 });
    markApi.mockRejectedValueOnce(new Error('mark failed'));
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Mark all read' }));
    await settle();
    expect(markApi).toHaveBeenCalledWith('http://hub.test', 'tok', { all: true });
    expect(screen.getByText('mark failed')).toBeTruthy();
    expect(screen.getByText('Title a')).toBeTruthy();
    expect(listApi).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Mark all read' }));
    await settle();
    expect(listApi).toHaveBeenCalledTimes(2);
  });
});
