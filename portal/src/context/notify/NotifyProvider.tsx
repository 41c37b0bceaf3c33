// The unread counter of the Hub's notifications, short-lived toasts for Hub notifications and node events,
// and attention alerts for both.

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useI18n } from '../../i18n';
import { listNotifications } from '../../lib/hub/notifyApi';
import type { RealtimeEvent } from '../../lib/hub/realtime';
import { HubRealtimeContext } from '../../lib/hub/realtimeContext';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import { useNodeSessions } from '../../lib/hub/useNodeSessions';
import { useAuth } from '../auth/authContext';
import { notifyAttention } from './attention';
import { notificationText, QUIET_NODE_KINDS, toastLinkFor, toastTitleKey } from './notificationText';

export const MAX_TOASTS = 3;
export const TOAST_MS = 6_000;

export interface Toast {
  id: string;
  title: string;
  meta?: string;
  body?: string;
  /** A route or URL the toast opens. */
  link?: string;
}

export interface NotifyValue {
  unread: number;
  /** Notifications received since the page loaded: pages reload their lists when it changes. */
  version: number;
  dismissToast: (id: string) => void;
  refresh: () => Promise<void>;
}

export interface ToastsValue {
  toasts: readonly Toast[];
  dismissToast: (id: string) => void;
}

/** Exported for hosts and tests that supply their own counter. */
export const NotifyContext = createContext<NotifyValue | null>(null);
const ToastsContext = createContext<ToastsValue | null>(null);
const NO_TOASTS: ToastsValue = { toasts: [], dismissToast: () => {} };

let toastCounter = 0;

const textOf = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);

export function NotifyProvider({ children }: { children?: ReactNode }) {
  const { user } = useAuth();
  const { t } = useI18n();
  const realtime = useContext(HubRealtimeContext);
  const sessions = useNodeSessions();
  const [unread, setUnread] = useState(0);
  const [version, setVersion] = useState(0);
  const [toasts, setToasts] = useState<Toast[]>([]);
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());
  // Read at event time, so that the subscription need not be renewed when they change.
  const sessionsRef = useRef(sessions);
  sessionsRef.current = sessions;
  const tRef = useRef(t);
  tRef.current = t;

  const dismissToast = useCallback((id: string) => {
    const timer = timers.current.get(id);
    if (timer !== undefined) clearTimeout(timer);
    timers.current.delete(id);
    setToasts((list) => list.filter((x) => x.id !== id));
  }, []);

  const addToast = useCallback(
    (toast: Omit<Toast, 'id'>) => {
      const id = 't' + ++toastCounter;
      setToasts((list) => [...list, { ...toast, id }].slice(-MAX_TOASTS));
      timers.current.set(
        id,
        setTimeout(() => dismissToast(id), TOAST_MS),
      );
    },
    [dismissToast],
  );

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending.values()) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const refresh = useCallback(async () => {
    const token = getHubToken();
    if (!token) {
      setUnread(0);
      return;
    }
    try {
      const page = await listNotifications(getHubBaseUrl(), token, 1);
      if (page && typeof page.unread === 'number') setUnread(page.unread);
    } catch {
      // The previous count stays.
    }
  }, []);

  useEffect(() => {
    if (user) void refresh();
    else setUnread(0);
  }, [user, refresh]);

  // The count may have changed while the channel was down.
  const connected = realtime?.connected ?? false;
  const wasConnected = useRef(connected);
  const signedIn = user !== null;
  useEffect(() => {
    if (connected && !wasConnected.current && signedIn) void refresh();
    wasConnected.current = connected;
  }, [connected, signedIn, refresh]);

  const subscribe = realtime?.subscribe;
  const resync = realtime?.resync;
  useEffect(() => {
    if (!signedIn || !subscribe) return;
    return subscribe((event: RealtimeEvent) => {
      if (event.kind === 'notification') {
        const n = (event.notification && typeof event.notification === 'object' ? event.notification : {}) as Record<string, unknown>;
        const title = typeof n.title === 'string' ? n.title : '';
        const body = textOf(n.body);
        setUnread((u) => u + 1);
        setVersion((v) => v + 1);
        addToast({ title, body, link: textOf(n.link) });
        notifyAttention({ kind: 'notification', title, body, tag: 'hub:' + String(n.id ?? '') });
        // A new device joined: the channel's scope must grow to include it.
        if (n.type === 'node_enrolled') void resync?.();
        return;
      }
      if (event.kind !== 'nodeNotify') return;
      const { nodeId, payload } = event.notify;
      const kind = payload.kind == null ? '' : String(payload.kind);
      if (QUIET_NODE_KINDS.has(kind)) return;
      const titleKey = toastTitleKey(kind);
      const title = tRef.current(titleKey ?? 'toast.nodeNotify');
      const known = sessionsRef.current.get(nodeId);
      const session = known?.find((s) => s.sessionId === payload.sessionId);
      const { meta, body } = notificationText(kind, payload.data, session);
      addToast({ title, meta, body, link: toastLinkFor(event.notify, known) });
      const chat = typeof payload.sessionId === 'string' ? payload.sessionId : nodeId;
      notifyAttention({
        kind: titleKey ? kind : 'notification',
        title,
        body: [meta, body].filter(Boolean).join(' · ') || undefined,
        tag: chat + ':' + kind,
      });
    });
  }, [signedIn, subscribe, resync, addToast]);

  const notify = useMemo<NotifyValue>(() => ({ unread, version, dismissToast, refresh }), [unread, version, dismissToast, refresh]);
  const toastsValue = useMemo<ToastsValue>(() => ({ toasts, dismissToast }), [toasts, dismissToast]);
  return (
    <NotifyContext.Provider value={notify}>
      <ToastsContext.Provider value={toastsValue}>{children}</ToastsContext.Provider>
    </NotifyContext.Provider>
  );
}

export function useNotify(): NotifyValue {
  const value = useContext(NotifyContext);
  if (!value) throw new Error('useNotify 必须在 NotifyProvider 内使用');
  return value;
}

/** The toasts; outside the provider none, and dismissing does nothing. */
export function useToasts(): ToastsValue {
  return useContext(ToastsContext) ?? NO_TOASTS;
}
