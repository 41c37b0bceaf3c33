// Turns a target the bubble asked the main window to open into one of the app's routes. A remote chat
// needs the device group of its node: the realtime channel's groups know it, except for the group of
// devices shared with the user, which names no route; then the Hub is asked for the node.

import type { OpenTarget } from '../../lib/desktop';
import { getHubNode } from '../../lib/hub/fleetApi';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { RealtimeFleet } from '../../lib/hub/types';

export const WORKSPACE_ROUTE = '/workspace';
export const SHARED_FLEET_ID = 'shared';

export type FleetLookup = (nodeId: string) => Promise<string | null>;

export interface ResolveOptions {
  fleets?: readonly RealtimeFleet[];
  lookupFleetId?: FleetLookup;
}

const seg = encodeURIComponent;
const chatPath = (projectId: string, sessionId: string) => `/sessions/p/${seg(projectId)}/s/${seg(sessionId)}`;

async function fleetOf(nodeId: string, { fleets = [], lookupFleetId }: ResolveOptions): Promise<string | null> {
  const listed = fleets.find((f) => f.id !== SHARED_FLEET_ID && f.nodes.includes(nodeId));
  if (listed) return listed.id;
  if (!lookupFleetId) return null;
  try {
    return (await lookupFleetId(nodeId)) || null;
  } catch {
    return null;
  }
}

export async function resolveOpenTarget(target: OpenTarget, options: ResolveOptions = {}): Promise<string> {
  if (target.kind !== 'session' || !target.projectId || !target.sessionId) return WORKSPACE_ROUTE;
  const { nodeId, projectId, sessionId } = target;
  if (!nodeId) return '/local' + chatPath(projectId, sessionId);
  const fleetId = await fleetOf(nodeId, options);
  if (!fleetId) return WORKSPACE_ROUTE;
  return `/fleets/${seg(fleetId)}/nodes/${seg(nodeId)}` + chatPath(projectId, sessionId);
}

/** The node's device group as the Hub has it; null when signed out or when the Hub names none. */
export const hubFleetLookup: FleetLookup = async (nodeId) => {
  const token = getHubToken();
  if (!token) return null;
  const node = await getHubNode(getHubBaseUrl(), token, nodeId);
  const fleetId = node && typeof node === 'object' ? (node as { fleetId?: unknown }).fleetId : undefined;
  return typeof fleetId === 'string' && fleetId ? fleetId : null;
};
