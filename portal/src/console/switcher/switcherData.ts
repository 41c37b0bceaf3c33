// What the quick switcher lists: device groups, their nodes with projects and chats, loaded from the local
// node alone or from the Hub; and where a chosen chat lives. No React here.

import type { NodeClient } from '../../lib/node';
import { listFleetNodes, listFleets } from '../../lib/hub/fleetApi';
import { compareByActivity } from '../../lib/hub/activity';
import { consoleSessionPath } from '../../context/router/consoleNav';
import { withGroupNames } from '../../ui/common/groupName';

export interface SwitcherGroup {
  id: string;
  name: string;
  nodeCount: number;
}

export interface SwitcherChat {
  projectId: string;
  projectName: string;
  sessionId: string;
  name: string | null;
  status: string;
  lastStartedAt: string | null;
  lastCompletedAt: string | null;
}

export interface SwitcherNode {
  nodeId: string;
  label: string;
  online: boolean;
  fleetId: string;
  fleetName: string;
  projects: Array<{ id: string; name: string; sessionCount: number }>;
  sessions: SwitcherChat[];
}

export interface SwitcherData {
  groups: SwitcherGroup[];
  nodes: SwitcherNode[];
}

/** The group and node ids under which the local node is listed. */
export const LOCAL_ID = 'local';

const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const orNull = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);

interface LocalProject {
  id: string;
  name?: unknown;
}
interface LocalChat {
  sessionId: string;
  name?: unknown;
  status?: unknown;
  savedAt?: unknown;
  lastStartedAt?: unknown;
  lastCompletedAt?: unknown;
}

/** The local node as one group with one node; a project whose chats cannot be listed shows none. */
export async function loadLocalSwitcher(client: NodeClient, nodeLabel: string): Promise<SwitcherData> {
  const listed = await client.listProjects<LocalProject>();
  const projects = (Array.isArray(listed) ? listed : []).filter((p) => p && typeof p.id === 'string');
  const perProject = await Promise.all(
    projects.map((p) =>
      client.listSessions<LocalChat>(p.id).then(
        (list) => (Array.isArray(list) ? list : []),
        () => [] as LocalChat[],
      ),
    ),
  );
  const node: SwitcherNode = {
    nodeId: LOCAL_ID,
    label: nodeLabel,
    online: true,
    fleetId: LOCAL_ID,
    fleetName: '',
    projects: projects.map((p, i) => ({ id: p.id, name: text(p.name) || p.id, sessionCount: perProject[i].length })),
    sessions: projects.flatMap((p, i) =>
      perProject[i]
        .filter((s) => s && typeof s.sessionId === 'string')
        .map((s) => ({
          projectId: p.id,
          projectName: text(p.name) || p.id,
          sessionId: s.sessionId,
          name: orNull(s.name),
          status: text(s.status),
          // The local list dates a chat by its last save: that is its latest activity.
          lastStartedAt: orNull(s.lastStartedAt),
          lastCompletedAt: orNull(s.lastCompletedAt) ?? orNull(s.savedAt),
        })),
    ),
  };
  return { groups: [{ id: LOCAL_ID, name: '', nodeCount: 1 }], nodes: [node] };
}

/**
 * Every group of the signed-in user with its nodes; a group whose nodes cannot be listed shows none. The
 * ungrouped group goes by `ungroupedWord`.
 */
export async function loadHubSwitcher(base: string, token: string, ungroupedWord: string): Promise<SwitcherData> {
  const fleets = withGroupNames((await listFleets(base, token)) ?? [], ungroupedWord);
  const lists = await Promise.all(
    fleets.map((fleet) =>
      listFleetNodes(base, token, fleet.id).then(
        (nodes) => nodes ?? [],
        () => [],
      ),
    ),
  );
  const nodes: SwitcherNode[] = fleets.flatMap((fleet, i) =>
    lists[i].map((n) => {
      const projectName = new Map((n.projects ?? []).map((p) => [p.id, text(p.name) || p.id]));
      const sessions = (n.sessions ?? []).map((s) => ({
        projectId: s.projectId,
        projectName: projectName.get(s.projectId) ?? s.projectId,
        sessionId: s.sessionId,
        name: orNull(s.name),
        status: text(s.status),
        lastStartedAt: orNull(s.lastStartedAt),
        lastCompletedAt: orNull(s.lastCompletedAt),
      }));
      return {
        nodeId: n.nodeId,
        label: text(n.label),
        online: n.online === true,
        fleetId: fleet.id,
        fleetName: fleet.name,
        projects: (n.projects ?? []).map((p) => ({ id: p.id, name: text(p.name) || p.id, sessionCount: sessions.filter((s) => s.projectId === p.id).length })),
        sessions,
      };
    }),
  );
  return { groups: fleets.map((f, i) => ({ id: f.id, name: f.name, nodeCount: typeof f.nodeCount === 'number' ? f.nodeCount : lists[i].length })), nodes };
}

/**
 * The Hub's groups with this computer's node in front as a group of its own, named `name`. A local node
 * that does not answer is left out: the Hub's list is what the sheet is there for.
 */
export async function withLocalGroup(hubData: Promise<SwitcherData>, local: Promise<SwitcherData> | null, name: string): Promise<SwitcherData> {
  const [remote, mine] = await Promise.all([hubData, local ? local.catch(() => null) : null]);
  if (!mine) return remote;
  return { groups: [...mine.groups.map((g) => ({ ...g, name })), ...remote.groups], nodes: [...mine.nodes, ...remote.nodes] };
}

export type SwitcherHit =
  | { kind: 'node'; node: SwitcherNode }
  | { kind: 'project'; node: SwitcherNode; project: SwitcherNode['projects'][number] }
  | { kind: 'chat'; node: SwitcherNode; chat: SwitcherChat };

/** At most this many hits of each kind are shown for a search. */
export const SEARCH_LIMIT = 30;

const words = (query: string) => query.trim().toLowerCase().split(/\s+/).filter(Boolean);
const matches = (terms: readonly string[], parts: ReadonlyArray<string | null | undefined>) => {
  const text = parts.filter(Boolean).join(' ').toLowerCase();
  return terms.every((w) => text.includes(w));
};

/**
 * What a search finds over everything loaded: nodes by label or id, projects by name (or their node's
 * label), chats by name, project or node; every word must occur. Chats come most recently active first.
 */
export function searchSwitcher(data: SwitcherData, query: string, untitled: string, limit = SEARCH_LIMIT): SwitcherHit[] {
  const terms = words(query);
  if (terms.length === 0) return [];
  const nodes: SwitcherHit[] = [];
  const projects: SwitcherHit[] = [];
  const chats: Array<{ node: SwitcherNode; chat: SwitcherChat }> = [];
  for (const node of data.nodes) {
    const label = node.label || node.nodeId;
    if (matches(terms, [label, node.nodeId, node.fleetName])) nodes.push({ kind: 'node', node });
    for (const project of node.projects) if (matches(terms, [project.name, label])) projects.push({ kind: 'project', node, project });
    for (const chat of node.sessions) if (matches(terms, [chat.name || untitled, chat.projectName, label])) chats.push({ node, chat });
  }
  chats.sort((a, b) => compareByActivity(a.chat, b.chat));
  return [
    ...nodes.slice(0, limit),
    ...projects.slice(0, limit),
    ...chats.slice(0, limit).map(({ node, chat }): SwitcherHit => ({ kind: 'chat', node, chat })),
  ];
}

/** The chats of a node, of one project when given, the most recently active first. */
export function chatsOf(node: SwitcherNode | undefined, projectId: string | null): SwitcherChat[] {
  if (!node) return [];
  return node.sessions.filter((s) => projectId === null || s.projectId === projectId).sort((a, b) => compareByActivity(a, b));
}

const STATUS_KEYS: Readonly<Record<string, string>> = {
  running: 'ws.stRunning',
  waiting_approval: 'ws.stWaitingApproval',
  waiting_question: 'ws.stWaitingQuestion',
  completed: 'ws.stCompleted',
  stopped: 'ws.stStopped',
  error: 'ws.stError',
  interrupted: 'ws.stInterrupted',
  // The local node names a chat that never ran "idle"; the Hub leaves it empty. Both read as idle.
  idle: 'ws.stIdle',
  '': 'ws.stIdle',
};

/** The status tag's dictionary key; a status this version does not know is shown as it is. */
export function statusTag(status: string): { key: string } | { text: string } {
  return Object.prototype.hasOwnProperty.call(STATUS_KEYS, status) ? { key: STATUS_KEYS[status] } : { text: status };
}

/** The console route of a chat: the local console, or the node's page in its group. */
export function chatRoute(place: { fleetId: string; nodeId: string }, local: boolean, projectId: string, sessionId: string): string {
  const base = local ? '/local' : `/fleets/${place.fleetId}/nodes/${place.nodeId}`;
  return consoleSessionPath(base, projectId, sessionId);
}
