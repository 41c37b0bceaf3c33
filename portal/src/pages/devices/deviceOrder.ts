// How the devices tab orders, filters and pages the device list. Pure, so the order rules can be checked
// as tables without rendering the tab.

import { pinKey } from '../../context/layout/PinsProvider';
import type { WorkspaceDevice } from '../workspace/workspaceModel';

export const NODE_PAGE_SIZE = 100;

type ActivityFields = Pick<WorkspaceDevice, 'lastStartedAt' | 'sessions'>;

/** The device's own start time, else the newest start (or finish) among its chats, else "". */
export function lastActivityOf(device: ActivityFields): string {
  if (device.lastStartedAt) return device.lastStartedAt;
  let latest = '';
  for (const s of device.sessions ?? []) {
    const at = s.lastStartedAt || s.lastCompletedAt || '';
    if (at > latest) latest = at;
  }
  return latest;
}

export const devicePinKey = (d: Pick<WorkspaceDevice, 'fleetId' | 'nodeId'>) => pinKey([d.fleetId, d.nodeId]);

/** Pinned first, then newer activity, then online, then the smaller id. */
export function compareDevices(isPinned: (key: string) => boolean) {
  return (a: WorkspaceDevice, b: WorkspaceDevice): number => {
    const pa = isPinned(devicePinKey(a));
    const pb = isPinned(devicePinKey(b));
    if (pa !== pb) return pa ? -1 : 1;
    const aa = lastActivityOf(a);
    const ab = lastActivityOf(b);
    if (aa !== ab) return aa < ab ? 1 : -1;
    if (!!a.online !== !!b.online) return a.online ? -1 : 1;
    return a.nodeId.localeCompare(b.nodeId);
  };
}

/** Whether a device shows for the filter term (already trimmed and lower-cased; "" matches all). */
export function deviceMatches(device: WorkspaceDevice, term: string): boolean {
  if (!term) return true;
  const texts = [device.label ?? '', device.nodeId, device.fleetName ?? '', device.shared?.ownerLabel ?? ''];
  for (const s of device.sharedOut ?? []) texts.push(s.toUserLabel);
  return texts.some((t) => t.toLowerCase().includes(term));
}

export const filterTerm = (text: string) => text.trim().toLowerCase();

/** Newest activity among every device of the group, filter not applied. */
export function groupActivityOf(fleetId: string, devices: readonly WorkspaceDevice[]): string {
  let latest = '';
  for (const d of devices) {
    if (d.fleetId !== fleetId) continue;
    const at = lastActivityOf(d);
    if (at > latest) latest = at;
  }
  return latest;
}

/** Groups by activity, newest first; equal activity keeps the given order (the sort is stable). */
export function orderGroupsByActivity<G extends { id: string }>(groups: readonly G[], devices: readonly WorkspaceDevice[]): G[] {
  const activity = new Map(groups.map((g) => [g.id, groupActivityOf(g.id, devices)]));
  return [...groups].sort((a, b) => {
    const x = activity.get(a.id)!;
    const y = activity.get(b.id)!;
    return x === y ? 0 : x < y ? 1 : -1;
  });
}

export interface DevicePage<T> {
  /** The shown page, from 0: the stored one held to the last page. */
  page: number;
  pages: number;
  total: number;
  items: T[];
  /** 1-based bounds for the summary; from > to when the list is empty. */
  from: number;
  to: number;
}

export function pageOf<T>(sorted: readonly T[], storedPage: number, size = NODE_PAGE_SIZE): DevicePage<T> {
  const total = sorted.length;
  const pages = Math.max(1, Math.ceil(total / size));
  const page = Math.min(Math.max(0, storedPage), pages - 1);
  return {
    page,
    pages,
    total,
    items: sorted.slice(page * size, (page + 1) * size),
    from: page * size + 1,
    to: Math.min(total, (page + 1) * size),
  };
}
