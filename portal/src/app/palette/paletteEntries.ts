// The palette's entries built from the user's devices, and their filtering and ranking. No React here.

import type { FleetNode } from '../../lib/hub/types';
import { consoleProjectPath, consoleSessionPath } from '../../context/router/consoleNav';
import type { RecentSessionInput } from '../../context/recentSessions';

export type PaletteKind = 'project' | 'session' | 'node';
export const PALETTE_KINDS: readonly PaletteKind[] = ['project', 'session', 'node'];
export const PALETTE_GROUP_LIMIT = 20;

/** A device of one of the user's fleets, with that fleet's id and name; or this computer's own node. */
export interface PaletteDevice extends Pick<FleetNode, 'nodeId' | 'label' | 'online'> {
  fleetId: string;
  fleetName: string;
  /** The device's console route when it is not the fleet's device page: "/local" for this computer. */
  base?: string;
  projects?: Array<{ id: string; name?: string | null; workspaceRoot?: string | null }>;
  sessions?: Array<{ sessionId: string; projectId: string; name?: string | null; status?: string; lastUserMessage?: string | null }>;
}

export interface PaletteEntry {
  key: string;
  kind: PaletteKind;
  title: string;
  subtitle: string;
  /** Lower-case text the query's words are looked for in. */
  search: string;
  href: string;
  online: boolean;
  status?: string;
  recent?: RecentSessionInput;
}

export interface PaletteGroup {
  kind: PaletteKind;
  entries: PaletteEntry[];
  /** Matching entries, shown and hidden. */
  total: number;
  hidden: number;
  /** Index of the group's first entry in the overall numbering. */
  offset: number;
}

const searchText = (parts: ReadonlyArray<string | null | undefined>) => parts.filter((p) => p).join(' ').toLowerCase();
const joined = (parts: ReadonlyArray<string | null | undefined>) => parts.filter((p) => p).join(' · ');

/** Entries in build order: per device its projects, its chats, then the device itself. */
export function buildPaletteEntries(devices: readonly PaletteDevice[], untitledChat: string): PaletteEntry[] {
  const entries: PaletteEntry[] = [];
  for (const d of devices) {
    const label = d.label || d.nodeId;
    const where = d.fleetId + '/' + d.nodeId;
    // Ids go into the device route as they are; the chat and project parts are encoded by the router.
    const route = d.base ?? '/fleets/' + d.fleetId + '/nodes/' + d.nodeId;
    const common = [label, d.nodeId, d.fleetName];
    const online = d.online === true;
    const projects = d.projects ?? [];
    for (const p of projects) {
      entries.push({
        key: 'p:' + where + '/' + p.id,
        kind: 'project',
        title: p.name || p.id,
        subtitle: joined([label, p.workspaceRoot]),
        search: searchText([p.name, p.workspaceRoot, ...common]),
        href: consoleProjectPath(route, p.id),
        online,
      });
    }
    for (const s of d.sessions ?? []) {
      const projectLabel = projects.find((p) => p.id === s.projectId)?.name || s.projectId;
      entries.push({
        key: 's:' + where + '/' + s.projectId + '/' + s.sessionId,
        kind: 'session',
        title: s.name || untitledChat,
        subtitle: joined([label, projectLabel]),
        search: searchText([s.name, s.lastUserMessage, projectLabel, ...common]),
        href: consoleSessionPath(route, s.projectId, s.sessionId),
        online,
        status: s.status,
        recent: {
          fleetId: d.fleetId,
          nodeId: d.nodeId,
          nodeLabel: label,
          projectId: s.projectId,
          projectName: projectLabel,
          sessionId: s.sessionId,
          sessionName: s.name || null,
        },
      });
    }
    entries.push({
      key: 'n:' + where,
      kind: 'node',
      title: label,
      subtitle: joined([d.fleetName, d.nodeId]),
      search: searchText([label, d.nodeId, d.fleetName]),
      href: route,
      online,
    });
  }
  return entries;
}

/** The groups to show for the typed text: every word must occur; titles that begin with the query first. */
export function filterPalette(entries: readonly PaletteEntry[], input: string, limit = PALETTE_GROUP_LIMIT): PaletteGroup[] {
  const query = input.trim().toLowerCase();
  const words = query === '' ? [] : query.split(/\s+/);
  const rank = (e: PaletteEntry) => {
    if (query === '') return 0;
    const title = e.title.toLowerCase();
    return title.startsWith(query) ? 0 : title.includes(query) ? 1 : 2;
  };
  const groups: PaletteGroup[] = [];
  let offset = 0;
  for (const kind of PALETTE_KINDS) {
    const matching = entries.filter((e) => e.kind === kind && words.every((w) => e.search.includes(w)));
    if (matching.length === 0) continue;
    // Array sort is stable: equal ranks keep the build order.
    const ranked = matching.map((e) => ({ e, r: rank(e) })).sort((a, b) => a.r - b.r).map((x) => x.e);
    const shown = ranked.slice(0, limit);
    groups.push({ kind, entries: shown, total: matching.length, hidden: matching.length - shown.length, offset });
    offset += shown.length;
  }
  return groups;
}
