// One full load of the user's devices: groups and shared devices together, then every group's devices,
// then the shares the user gave (device by device when the one-request list is unavailable).

import { listFleetNodes, listFleets, listNodeGrants, listOutgoingShares, listSharedNodes } from '../../lib/hub/fleetApi';
import type { Fleet, NodeGrant, SharedNode } from '../../lib/hub/types';
import { errorMessageOf } from '../../i18n/errorText';
import { groupSharesByNode, outgoingFromGrants, sharedDevice, type OutgoingShareRow, type WorkspaceDevice } from './workspaceModel';

/**
 * Answers the new device list, own devices first. `onFleets` receives the groups as soon as they are known,
 * so a later failure of a group's device list still leaves the groups replaced. Failures of the groups or
 * of a group's devices reject; shared devices and shares degrade to none.
 */
export async function loadWorkspace(base: string, token: string, onFleets: (fleets: Fleet[]) => void): Promise<WorkspaceDevice[]> {
  const [fleets, sharedNodes] = await Promise.all([
    listFleets(base, token),
    listSharedNodes(base, token).catch((): SharedNode[] => []),
  ]);
  const groups = fleets ?? [];
  onFleets(groups);

  const perGroup = await Promise.all(
    groups.map(async (f) => ((await listFleetNodes(base, token, f.id)) ?? []).map((n): WorkspaceDevice => ({ ...n, fleetId: f.id, fleetName: f.name }))),
  );
  const own = perGroup.flat();

  let outgoing: OutgoingShareRow[];
  try {
    outgoing = (await listOutgoingShares(base, token)) ?? [];
  } catch (e) {
    console.warn('[workspace] 聚合接口不可用，回退逐个节点查询：' + errorMessageOf(e));
    const grants = await Promise.all(own.map((d) => listNodeGrants(base, token, d.fleetId, d.nodeId).catch((): NodeGrant[] => [])));
    outgoing = own.flatMap((d, i) => outgoingFromGrants(d, grants[i] ?? []));
  }
  const shares = groupSharesByNode(outgoing);
  const withShares = own.map((d) => {
    const list = shares.get(d.nodeId);
    return list ? { ...d, sharedOut: list } : d;
  });
  return [...withShares, ...(sharedNodes ?? []).map(sharedDevice)];
}
