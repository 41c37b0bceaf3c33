// What the device page derives from the Hub's device record: who the signed-in account is to the device,
// whose names the console shows on shared turns, and which workspace holds a chat named by the route.

import type { FleetNode, NodeGrant } from '../../lib/hub/types';

/** Wait this long with the device offline before the console says so: short drops pass unseen. */
export const OFFLINE_NOTICE_DELAY_MS = 8_000;

/** A share recipient ("operator") uses the device; anyone else, or a record without access, owns it. */
export const canManage = (node: Pick<FleetNode, 'access'> | null | undefined): boolean => node?.access?.role !== 'operator';

export const displayLabel = (node: Pick<FleetNode, 'label'> | null | undefined, nodeId: string): string => node?.label || nodeId;

/** Account id → display name: the grants' recipients (owners only) and the owner; null when empty. */
export function actorNamesOf(node: FleetNode | null, grants: readonly NodeGrant[] | null): Record<string, string> | null {
  const names: Record<string, string> = {};
  if (node && canManage(node)) for (const g of grants ?? []) if (g.toUser?.id) names[g.toUser.id] = g.toUser.label;
  const access = node?.access;
  if (access?.ownerId && access.ownerLabel) names[access.ownerId] = access.ownerLabel;
  return Object.keys(names).length > 0 ? names : null;
}

export interface ChatPlace {
  projectId: string;
  projectName: string;
  /** The chat itself when the record lists it under that project. */
  session: { sessionId: string; name: string | null } | null;
}

/** The first workspace (in the record's order) holding chat `sessionId`; null when none does. */
export function chatPlaceOf(node: FleetNode | null, sessionId: string): ChatPlace | null {
  if (!node) return null;
  for (const project of node.projects ?? []) {
    const session = (node.sessions ?? []).find((s) => s.sessionId === sessionId && s.projectId === project.id);
    if (session) return { projectId: project.id, projectName: project.name || project.id, session: { sessionId, name: session.name ?? null } };
  }
  return null;
}
