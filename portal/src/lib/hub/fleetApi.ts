import { clampInt, seg } from './paths';
import { buildQuery, hubRequest } from './request';
import type {
  EnrollmentCode,
  Fleet,
  FleetNode,
  FleetPairing,
  NodeActivityEntry,
  NodeGrant,
  OutgoingShare,
  Paged,
  RealtimeCredentialAnswer,
  SharedNode,
  TerminalCredential,
} from './types';

// Device groups (fleets), devices, sharing and gateway credentials. Every id is percent-encoded.

const fleetPath = (fleetId: string) => '/api/hub/fleets/' + seg(fleetId);
const nodePath = (fleetId: string, nodeId: string) => fleetPath(fleetId) + '/nodes/' + seg(nodeId);

export const listFleets = (base: string, token: string) => hubRequest<Fleet[]>(base, token, '/api/hub/fleets');

export const createFleet = (base: string, token: string, name: string) =>
  hubRequest<Fleet>(base, token, '/api/hub/fleets', { method: 'POST', body: { name } });

export const renameFleet = (base: string, token: string, fleetId: string, name: string) =>
  hubRequest<unknown>(base, token, fleetPath(fleetId), { method: 'PATCH', body: { name } });

export const deleteFleet = (base: string, token: string, fleetId: string) =>
  hubRequest<null>(base, token, fleetPath(fleetId), { method: 'DELETE' });

export const getFleetPairing = (base: string, token: string, fleetId: string) =>
  hubRequest<FleetPairing>(base, token, fleetPath(fleetId) + '/pairing');

export const createEnrollmentCode = (base: string, token: string, fleetId: string) =>
  hubRequest<EnrollmentCode>(base, token, fleetPath(fleetId) + '/enrollment', { method: 'POST' });

export const listFleetNodes = (base: string, token: string, fleetId: string) =>
  hubRequest<FleetNode[]>(base, token, fleetPath(fleetId) + '/nodes');

export const getFleetNode = (base: string, token: string, fleetId: string, nodeId: string) =>
  hubRequest<FleetNode | null>(base, token, nodePath(fleetId, nodeId));

export const removeFleetNode = (base: string, token: string, fleetId: string, nodeId: string) =>
  hubRequest<null>(base, token, nodePath(fleetId, nodeId), { method: 'DELETE' });

export const renameFleetNode = (base: string, token: string, fleetId: string, nodeId: string, label: string) =>
  hubRequest<unknown>(base, token, nodePath(fleetId, nodeId), { method: 'PATCH', body: { label } });

export const moveFleetNode = (base: string, token: string, fleetId: string, nodeId: string, targetFleetId: string) =>
  hubRequest<unknown>(base, token, nodePath(fleetId, nodeId), { method: 'PATCH', body: { fleetId: targetFleetId } });

export const listNodeGrants = (base: string, token: string, fleetId: string, nodeId: string) =>
  hubRequest<NodeGrant[]>(base, token, nodePath(fleetId, nodeId) + '/grants');

export const createNodeGrant = (
  base: string,
  token: string,
  fleetId: string,
  nodeId: string,
  body: { account: string; expiresAt: string | null; allowModelSpend: boolean },
) => hubRequest<unknown>(base, token, nodePath(fleetId, nodeId) + '/grants', { method: 'POST', body });

export const revokeNodeGrant = (base: string, token: string, fleetId: string, nodeId: string, grantId: string) =>
  hubRequest<null>(base, token, nodePath(fleetId, nodeId) + '/grants/' + seg(grantId), { method: 'DELETE' });

export const issueTerminalCredential = (base: string, token: string, fleetId: string, nodeId: string, client = 'web') =>
  hubRequest<TerminalCredential>(base, token, nodePath(fleetId, nodeId) + '/terminal-credential', {
    method: 'POST',
    body: { client },
  });

export const getRealtimeCredential = (base: string, token: string, client = 'web') =>
  hubRequest<RealtimeCredentialAnswer>(base, token, '/api/hub/realtime-credential' + buildQuery({ client }));

export const getHubNode = (base: string, token: string, nodeId: string) =>
  hubRequest<FleetNode | null>(base, token, '/api/hub/nodes/' + seg(nodeId));

export const listNodeActivity = (base: string, token: string, nodeId: string, opts: { limit?: number; offset?: number } = {}) =>
  hubRequest<Paged<NodeActivityEntry>>(
    base,
    token,
    '/api/hub/nodes/' + seg(nodeId) + '/activity' + buildQuery({ limit: clampInt(opts.limit, 50, 1, 200), offset: clampInt(opts.offset, 0, 0) }),
  );

export const listSharedNodes = (base: string, token: string) => hubRequest<SharedNode[]>(base, token, '/api/hub/shared/nodes');

export const listOutgoingShares = (base: string, token: string) =>
  hubRequest<OutgoingShare[]>(base, token, '/api/hub/shared/outgoing');

export const leaveSharedNode = (base: string, token: string, nodeId: string) =>
  hubRequest<unknown>(base, token, '/api/hub/shared/nodes/' + seg(nodeId) + '/leave', { method: 'POST' });
