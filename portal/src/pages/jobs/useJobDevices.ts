// The devices a job line may name: every device of the user's own groups, in group order, and which group
// each belongs to (for the link into a job's chat). Devices that others share are left out on purpose: the
// queue runs jobs on the account's own machines only.

import { useEffect, useState } from 'react';
import { listFleetNodes, listFleets } from '../../lib/hub/fleetApi';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { FleetNode } from '../../lib/hub/types';

export interface JobDevices {
  devices: FleetNode[];
  /** Device id → group id; a device listed in two groups maps to the later one. */
  fleetOf: ReadonlyMap<string, string>;
}

const NONE: JobDevices = { devices: [], fleetOf: new Map() };

export async function loadJobDevices(base: string, token: string): Promise<JobDevices> {
  const fleets = (await listFleets(base, token)) ?? [];
  // A group whose list fails counts as empty; the others still load.
  const lists = await Promise.all(fleets.map((f) => listFleetNodes(base, token, f.id).catch((): FleetNode[] => [])));
  const devices: FleetNode[] = [];
  const fleetOf = new Map<string, string>();
  lists.forEach((nodes, i) => {
    for (const n of nodes ?? []) {
      devices.push(n);
      fleetOf.set(n.nodeId, fleets[i]!.id);
    }
  });
  return { devices, fleetOf };
}

export function useJobDevices(): JobDevices {
  const [state, setState] = useState<JobDevices>(NONE);
  useEffect(() => {
    const token = getHubToken();
    if (!token) return;
    let current = true;
    loadJobDevices(getHubBaseUrl(), token).then(
      (next) => {
        if (current) setState(next);
      },
      () => {
        // Without a device list, references in lines pass through and the Hub checks them.
      },
    );
    return () => {
      current = false;
    };
  }, []);
  return state;
}
