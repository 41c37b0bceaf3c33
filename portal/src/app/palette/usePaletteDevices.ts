// The palette's device list: every device of every fleet of the user, loaded anew at each opening.

import { useCallback, useEffect, useRef, useState } from 'react';
import { listFleetNodes, listFleets } from '../../lib/hub/fleetApi';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { PaletteDevice } from './paletteEntries';

export interface PaletteDevices {
  devices: PaletteDevice[];
  loading: boolean;
  error: unknown;
  reload: () => void;
}

/** Every device of every fleet; a fleet whose device list fails contributes nothing. */
export async function loadPaletteDevices(base: string, token: string): Promise<PaletteDevice[]> {
  const fleets = (await listFleets(base, token)) ?? [];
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

export function usePaletteDevices(open: boolean): PaletteDevices {
  const [devices, setDevices] = useState<PaletteDevice[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<unknown>(null);
  // Each load takes a number; only the newest may touch the state. Reopening the palette, or a retry,
  // while an earlier load is still running must not let that slower, older answer replace the newer one.
  const generation = useRef(0);

  const reload = useCallback(() => {
    const mine = ++generation.current;
    const current = () => mine === generation.current;
    setError(null);
    const token = getHubToken();
    if (!token) {
      setDevices([]);
      setLoading(false);
      return;
    }
    setLoading(true);
    loadPaletteDevices(getHubBaseUrl(), token).then(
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
  }, []);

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
