// The palette's device list, loaded anew at each opening: this computer's node (in the desktop), then
// every device of every fleet of the signed-in user.

import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslate } from '../../i18n';
import { listFleetNodes, listFleets } from '../../lib/hub/fleetApi';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { ThisComputer } from '../../console/switcher/useThisComputer';
import { withGroupNames } from '../../ui/common/groupName';
import type { PaletteDevice } from './paletteEntries';

/** This computer's node as the palette lists it: its client and the name it goes by ("This computer"). */
export type LocalPaletteSource = ThisComputer;

/** The id under which this computer's node and its chats are listed and remembered. */
export const LOCAL_PALETTE_ID = 'local';

interface LocalProject {
  id: string;
  name?: unknown;
  workspaceRoot?: unknown;
}
interface LocalChat {
  sessionId: string;
  name?: unknown;
  status?: unknown;
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

/** This computer's projects and their chats; a project whose chats cannot be listed shows none. */
export async function loadLocalPaletteDevice({ client, label }: LocalPaletteSource): Promise<PaletteDevice> {
  const listed = await client.listProjects<LocalProject>();
  const projects = (Array.isArray(listed) ? listed : []).filter((p) => p && typeof p.id === 'string');
  const chats = await Promise.all(
    projects.map((p) =>
      client.listSessions<LocalChat>(p.id).then(
        (list) => (Array.isArray(list) ? list : []).filter((s) => s && typeof s.sessionId === 'string'),
        () => [] as LocalChat[],
      ),
    ),
  );
  return {
    nodeId: LOCAL_PALETTE_ID,
    label,
    online: true,
    fleetId: LOCAL_PALETTE_ID,
    fleetName: '',
    base: '/local',
    projects: projects.map((p) => ({ id: p.id, name: text(p.name) || null, workspaceRoot: text(p.workspaceRoot) || null })),
    sessions: projects.flatMap((p, i) =>
      chats[i].map((s) => ({ sessionId: s.sessionId, projectId: p.id, name: text(s.name) || null, status: text(s.status) })),
    ),
  };
}

export interface PaletteDevices {
  devices: PaletteDevice[];
  loading: boolean;
  error: unknown;
  reload: () => void;
}

/** Every device of every fleet; a fleet whose device list fails contributes nothing. */
export async function loadPaletteDevices(base: string, token: string, ungroupedWord: string): Promise<PaletteDevice[]> {
  const fleets = withGroupNames((await listFleets(base, token)) ?? [], ungroupedWord);
  const lists = await Promise.all(
    fleets.map((fleet) =>
      listFleetNodes(base, token, fleet.id).then(
        (nodes) => (nodes ?? []).map((node) => ({ ...node, fleetId: fleet.id, fleetName: fleet.name })),
        () => [] as PaletteDevice[],
      ),
    ),
  );
  return lists.flat();
}

/**
 * This computer's node first, then the fleets' devices. Only a failing fleet list is an error; a local
 * node that does not answer leaves itself out, unless it is all there is to list.
 */
export async function loadAllPaletteDevices(local: LocalPaletteSource | null, hub: { base: string; token: string; ungroupedWord: string } | null): Promise<PaletteDevice[]> {
  const [mine, fleets] = await Promise.all([
    local ? loadLocalPaletteDevice(local).then((d) => ({ ok: true as const, d }), (e: unknown) => ({ ok: false as const, e })) : null,
    hub ? loadPaletteDevices(hub.base, hub.token, hub.ungroupedWord) : [],
  ]);
  if (mine && !mine.ok && !hub) throw mine.e;
  return [...(mine?.ok ? [mine.d] : []), ...fleets];
}

export function usePaletteDevices(open: boolean, local: LocalPaletteSource | null = null): PaletteDevices {
  const [devices, setDevices] = useState<PaletteDevice[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<unknown>(null);
  // Each load takes a number; only the newest may touch the state. Reopening the palette, or a retry,
  // while an earlier load is still running must not let that slower, older answer replace the newer one.
  const generation = useRef(0);
  const ungroupedWord = useTranslate()('ni.ungrouped');

  const reload = useCallback(() => {
    const mine = ++generation.current;
    const current = () => mine === generation.current;
    setError(null);
    const token = getHubToken();
    if (!token && !local) {
      setDevices([]);
      setLoading(false);
      return;
    }
    setLoading(true);
    loadAllPaletteDevices(local, token ? { base: getHubBaseUrl(), token, ungroupedWord } : null).then(
      (list) => {
        if (!current()) return;
        setDevices(list);
        setLoading(false);
      },
      (e: unknown) => {
        if (!current()) return;
        setError(e ?? new Error('load failed'));
        setLoading(false);
      },
    );
  }, [local, ungroupedWord]);

  useEffect(() => {
    if (open) {
      reload();
      return;
    }
    // Closed: the list is dropped, and a load still running is answered into nothing.
    generation.current++;
    setDevices([]);
    setLoading(false);
    setError(null);
  }, [open, reload]);

  return { devices, loading, error, reload };
}
