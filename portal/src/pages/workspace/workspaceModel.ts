// The workspace page's device list and what it derives from it: the shares an owner gave, the counts of
// chats and workspaces, and how realtime updates merge into the list. Pure functions, so the page's
// behaviour can be checked without rendering it.

import type { NodeSessionSummary } from '../../lib/hub/nodeSessions';
import type { FleetNode, NodeGrant, OutgoingShare, SessionSummaryRecord, SharedNode, TaskCounts, HubTaskPage } from '../../lib/hub/types';
import { compareByActivity } from '../../lib/hub/activity';

export type { TaskCounts };

/** One share the user gave on an own device. */
export interface NodeShareSummary {
  grantId: string;
  toUserLabel: string;
  createdAt: string;
  expiresAt: string;
  status: 'active' | 'expired';
}

/** An own device (`sharedOut` when it has shares) or a device shared with the user (`shared`). */
export type WorkspaceDevice = FleetNode & {
  fleetId: string;
  fleetName: string;
  sharedOut?: NodeShareSummary[];
  shared?: { ownerLabel: string; grantId: string; expiresAt: string | null; allowModelSpend: boolean };
  /** Members of a shared device's record beyond a FleetNode's stay on it. */
  [extra: string]: unknown;
};

/** An outgoing share as the page uses it, from the one-request list or built from a device's grants. */
export interface OutgoingShareRow {
  nodeId: string;
  grantId: string;
  toUser: { label: string };
  createdAt: string;
  expiresAt: string | null;
  status: string;
  allowModelSpend?: boolean;
  label?: string | null;
  fleetId?: string;
  fleetName?: string;
}

/** A device's grants as outgoing shares: revoked ones left out, anything not active counts as expired. */
export function outgoingFromGrants(device: Pick<WorkspaceDevice, 'nodeId' | 'label' | 'fleetId' | 'fleetName'>, grants: readonly NodeGrant[]): OutgoingShareRow[] {
  return grants
    .filter((g) => !g.revokedAt)
    .map((g) => ({
      nodeId: device.nodeId,
      label: device.label ?? null,
      fleetId: device.fleetId,
      fleetName: device.fleetName,
      grantId: g.id,
      toUser: g.toUser,
      allowModelSpend: g.allowModelSpend,
      createdAt: g.createdAt,
      expiresAt: g.expiresAt,
      status: g.status === 'active' ? 'active' : 'expired',
    }));
}

/** Shares by device id, each list ordered by expiry (text order, earliest first). */
export function groupSharesByNode(shares: readonly (OutgoingShare | OutgoingShareRow)[]): Map<string, NodeShareSummary[]> {
  const byNode = new Map<string, NodeShareSummary[]>();
  for (const s of shares) {
    const list = byNode.get(s.nodeId) ?? [];
    list.push({
      grantId: s.grantId,
      toUserLabel: s.toUser?.label ?? '',
      createdAt: s.createdAt,
      expiresAt: s.expiresAt ?? '',
      status: s.status === 'active' ? 'active' : 'expired',
    });
    byNode.set(s.nodeId, list);
  }
  for (const list of byNode.values()) list.sort((a, b) => (a.expiresAt < b.expiresAt ? -1 : a.expiresAt > b.expiresAt ? 1 : 0));
  return byNode;
}

/** A shared device with its grant gathered under `shared`. */
export function sharedDevice(node: SharedNode): WorkspaceDevice {
  return {
    ...node,
    shared: { ownerLabel: node.ownerLabel, grantId: node.grantId, expiresAt: node.expiresAt, allowModelSpend: node.allowModelSpend },
  };
}

export function projectCountOf(device: Pick<FleetNode, 'projects' | 'totals'>): number {
  return Math.max(device.projects?.length ?? 0, device.totals?.projects ?? 0);
}

type SessionLike = Pick<SessionSummaryRecord, 'status' | 'lastStartedAt' | 'lastCompletedAt' | 'projectId' | 'sessionId'>;

/** A device's chats: the realtime ones when the provider has them, else those the device was loaded with. */
export function sessionsOf(device: WorkspaceDevice, live: ReadonlyMap<string, NodeSessionSummary[]>): SessionLike[] | null {
  return live.get(device.nodeId) ?? device.sessions ?? null;
}

const isWaiting = (status: string) => status === 'waiting_approval' || status === 'waiting_question';

const countOr0 = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The Hub's counts when its task answer carries them (a missing figure counts 0), else counts from the devices. */
export function taskCountsOf(devices: readonly WorkspaceDevice[], live: ReadonlyMap<string, NodeSessionSummary[]>, page: HubTaskPage | null): TaskCounts {
  const given: unknown = page?.counts;
  if (given && typeof given === 'object') {
    const c = given as Record<string, unknown>;
    return { all: countOr0(c.all), running: countOr0(c.running), waiting: countOr0(c.waiting), error: countOr0(c.error), completed: countOr0(c.completed) };
  }
  const counts: TaskCounts = { all: 0, running: 0, waiting: 0, error: 0, completed: 0 };
  for (const d of devices) {
    const sessions = sessionsOf(d, live);
    if (!sessions || sessions.length === 0) {
      counts.running += d.totals?.running ?? 0;
      counts.waiting += d.totals?.waiting ?? 0;
      continue;
    }
    for (const s of sessions) {
      counts.all++;
      if (s.status === 'running') counts.running++;
      else if (isWaiting(s.status)) counts.waiting++;
      else if (s.status === 'error') counts.error++;
      else if (s.status === 'completed') counts.completed++;
    }
  }
  return counts;
}

/**
 * Whether a realtime online report needs a full reload: for a device the page has not loaded, yes; for a
 * known one only when it comes back after the page saw it go offline.
 */
export function shouldReloadOnStatus(nodeId: string, online: boolean, known: ReadonlySet<string>, previous: boolean | undefined): boolean {
  if (!nodeId) return false;
  if (!known.has(nodeId)) return true;
  return online && previous === false;
}

/** The list with the first device of that id marked online or offline; the same list when nothing changes. */
export function mergeNodeStatus<T extends WorkspaceDevice>(list: T[], nodeId: string, online: boolean): T[] {
  const i = list.findIndex((d) => d.nodeId === nodeId);
  if (i < 0 || list[i]!.online === online) return list;
  const next = list.slice();
  next[i] = { ...list[i]!, online };
  return next;
}

const sameJson = (a: unknown, b: unknown) => a === b || JSON.stringify(a) === JSON.stringify(b);

/** The list with a device's `totals` and `projects` from a node-information payload; the same list when equal. */
export function mergeNodeInfo<T extends WorkspaceDevice>(list: T[], nodeId: string, payload: unknown): T[] {
  const i = list.findIndex((d) => d.nodeId === nodeId);
  if (i < 0) return list;
  const p = payload && typeof payload === 'object' ? (payload as { totals?: unknown; projects?: unknown }) : {};
  const old = list[i]!;
  const totals = (p.totals ?? old.totals) as FleetNode['totals'];
  const projects = (p.projects ?? old.projects) as FleetNode['projects'];
  if (sameJson(totals, old.totals) && sameJson(projects, old.projects)) return list;
  const next = list.slice();
  next[i] = { ...old, totals, projects };
  return next;
}

export type TaskKind = 'running' | 'waiting' | 'error';

/** The device's newest chat of that kind, for the counters on its card; null when it has none. */
export function newestTaskOf(device: WorkspaceDevice, kind: TaskKind, live: ReadonlyMap<string, NodeSessionSummary[]>): SessionLike | null {
  const matches = (sessionsOf(device, live) ?? []).filter((s) => (kind === 'waiting' ? isWaiting(s.status) : s.status === kind));
  return matches.slice().sort((a, b) => compareByActivity(a, b))[0] ?? null;
}
