// The workspace page's device list kept fresh: a full load at mount, when the window comes back and when
// the realtime channel reconnects; realtime online and information updates merged in place; anything the
// page cannot merge collapses into one reload shortly after the first such event. Which device is this
// computer is asked of the local node with every load and every device going on or off line.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslate } from '../../i18n';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { RealtimeEvent } from '../../lib/hub/realtime';
import { useHubRealtime } from '../../lib/hub/useHubRealtime';
import type { Fleet } from '../../lib/hub/types';
import { useHubSession } from '../../context/auth/useHubSession';
import { withGroupNames } from '../../ui/common/groupName';
import { useLatestGuard } from '../common';
import { useLocalDeviceId } from './useLocalDeviceId';
import { loadWorkspace } from './loadWorkspace';
import { mergeNodeInfo, mergeNodeStatus, shouldReloadOnStatus, type WorkspaceDevice } from './workspaceModel';

export const RELOAD_DEBOUNCE_MS = 200;

export interface WorkspaceDevices {
  fleets: Fleet[];
  devices: WorkspaceDevice[];
  /** True until the first load has ended. */
  loading: boolean;
  /** The last load's failure, null when it succeeded or one is running. */
  error: unknown;
  /** Rises when a load finds a different number of devices than the one before; the workspaces tab reloads on it. */
  refreshKey: number;
  /** The id of this computer's device, or null. */
  localDeviceId: string | null;
  reload: () => Promise<void>;
}

export function useWorkspaceDevices(): WorkspaceDevices {
  const { token } = useHubSession();
  const realtime = useHubRealtime();
  const [fleets, setFleets] = useState<Fleet[]>([]);
  const [devices, setDevices] = useState<WorkspaceDevice[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<unknown>(null);
  const [refreshKey, setRefreshKey] = useState(0);
  const known = useRef<ReadonlySet<string>>(new Set());
  const lastOnline = useRef(new Map<string, boolean>());
  const guard = useLatestGuard();
  const { localDeviceId, refreshLocalDeviceId } = useLocalDeviceId();

  const reload = useCallback(async () => {
    const session = getHubToken();
    if (!session) return;
    refreshLocalDeviceId();
    // Loads overlap (the window coming back while a reload runs): only the newest one's answer counts.
    const ticket = guard.next();
    setError(null);
    try {
      const list = await loadWorkspace(getHubBaseUrl(), session, (f) => {
        if (guard.isLatest(ticket)) setFleets(f);
      });
      if (!guard.isLatest(ticket)) return;
      if (list.length !== known.current.size) setRefreshKey((k) => k + 1);
      known.current = new Set(list.map((d) => d.nodeId));
      setDevices(list);
    } catch (e) {
      if (guard.isLatest(ticket)) setError(e ?? new Error(String(e)));
    } finally {
      setLoading(false);
    }
  }, [guard, refreshLocalDeviceId]);

  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const scheduleReload = useCallback(() => {
    if (pending.current !== null) return;
    pending.current = setTimeout(() => {
      pending.current = null;
      void reload();
    }, RELOAD_DEBOUNCE_MS);
  }, [reload]);
  useEffect(
    () => () => {
      if (pending.current !== null) clearTimeout(pending.current);
      pending.current = null;
    },
    [],
  );

  useEffect(() => {
    void reload();
  }, [reload, token]);

  useEffect(() => {
    const onVisible = () => {
      if (!document.hidden) void reload();
    };
    document.addEventListener('visibilitychange', onVisible);
    return () => document.removeEventListener('visibilitychange', onVisible);
  }, [reload]);

  const wasConnected = useRef(realtime.connected);
  useEffect(() => {
    if (realtime.connected && !wasConnected.current) scheduleReload();
    wasConnected.current = realtime.connected;
  }, [realtime.connected, scheduleReload]);

  const { subscribe } = realtime;
  useEffect(
    () =>
      subscribe((event: RealtimeEvent) => {
        if (event.kind === 'nodeStatus') {
          // The local node linked, unlinked or restarted shows as a device coming or going.
          refreshLocalDeviceId();
          const { nodeId, online } = event.status;
          const previous = lastOnline.current.get(nodeId);
          lastOnline.current.set(nodeId, online);
          if (shouldReloadOnStatus(nodeId, online, known.current, previous)) scheduleReload();
          setDevices((list) => mergeNodeStatus(list, nodeId, online));
        } else if (event.kind === 'nodeInfo') {
          const { nodeId, payload } = event.info;
          if (!known.current.has(nodeId)) scheduleReload();
          setDevices((list) => mergeNodeInfo(list, nodeId, payload));
        }
      }),
    [subscribe, scheduleReload, refreshLocalDeviceId],
  );

  // The ungrouped group shows under the interface's own word, on its section and on its devices' cards.
  const t = useTranslate();
  const ungroupedWord = t('ni.ungrouped');
  const shownFleets = useMemo(() => withGroupNames(fleets, ungroupedWord) as Fleet[], [fleets, ungroupedWord]);
  const shownDevices = useMemo(() => {
    const ungrouped = new Set(fleets.filter((f) => f.ungrouped).map((f) => f.id));
    if (ungrouped.size === 0) return devices;
    return devices.map((d) => (!d.shared && ungrouped.has(d.fleetId) && d.fleetName !== ungroupedWord ? { ...d, fleetName: ungroupedWord } : d));
  }, [devices, fleets, ungroupedWord]);

  return { fleets: shownFleets, devices: shownDevices, loading, error, refreshKey, localDeviceId, reload };
}
