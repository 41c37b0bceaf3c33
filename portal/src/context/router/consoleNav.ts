// A console's state (panel, project, open tab) as route segments and back. Every id that goes into a
// route is percent-encoded as a URI component; "f:" and "d:" values are paths whose parts are encoded one
// by one so that the route keeps their "/".

export type ConsolePanel = 'sessions' | 'files' | 'git' | 'terminal' | 'changes';

export interface ConsoleNav {
  panel?: ConsolePanel;
  projectId?: string;
  /** A kind letter, ":" and a value: "s:" chat, "f:" file, "d:" folder or diff path, "c:", "t:". */
  tabId?: string;
}

const PANELS: readonly string[] = ['sessions', 'files', 'git', 'terminal', 'changes'];
const TAB_KINDS: readonly string[] = ['s', 'f', 'd', 'c', 't'];
const PATH_KINDS: readonly string[] = ['f', 'd'];

const encode = (v: string) => encodeURIComponent(v);

/** A percent-sequence that cannot be decoded stays as it is. */
function decode(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

export function tabIdToSegments(tabId: string): string[] {
  const colon = tabId.indexOf(':');
  if (colon !== 1) return [];
  const kind = tabId[0]!;
  if (!TAB_KINDS.includes(kind)) return [];
  const value = tabId.slice(2);
  return PATH_KINDS.includes(kind) ? [kind, ...value.split('/').map(encode)] : [kind, encode(value)];
}

export function segmentsToTabId(segments: readonly string[]): string | undefined {
  const [kind, ...rest] = segments;
  if (kind === undefined || !TAB_KINDS.includes(kind) || rest.length === 0) return undefined;
  return kind + ':' + rest.map(decode).join('/');
}

/** The console's state from the route segments after its base; nothing when they name none. */
export function parseConsoleNav(segments: readonly string[]): ConsoleNav | undefined {
  const first = segments[0];
  const panel = first !== undefined && PANELS.includes(first) ? (first as ConsolePanel) : undefined;
  const rest = segments.slice(1);
  if (!panel && rest.length === 0) return undefined;
  const nav: ConsoleNav = {};
  if (panel) nav.panel = panel;
  let tab = rest;
  if (rest[0] === 'p' && rest.length >= 2) {
    nav.projectId = decode(rest[1]!);
    tab = rest.slice(2);
  }
  const tabId = segmentsToTabId(tab);
  if (tabId !== undefined) nav.tabId = tabId;
  return nav;
}

export function buildConsolePath(nav: ConsoleNav, base: string): string {
  // Parsing always reads the first segment as the panel, so a nav without one gets the chat panel.
  const segments: string[] = [nav.panel ?? 'sessions'];
  if (nav.projectId !== undefined) segments.push('p', encode(nav.projectId));
  if (nav.tabId !== undefined) segments.push(...tabIdToSegments(nav.tabId));
  return base + '/' + segments.join('/');
}

export function consoleProjectPath(base: string, projectId: string): string {
  return base + '/sessions/p/' + encode(projectId);
}

export function consoleSessionPath(base: string, projectId: string, sessionId: string): string {
  return consoleProjectPath(base, projectId) + '/s/' + encode(sessionId);
}

/** The non-empty "/"-separated parts of a route, not decoded. */
export function routeSegments(route: string): string[] {
  return route.split('/').filter((s) => s !== '');
}

/** The console's state when `route` lies under `base`; nothing otherwise. */
export function consoleNavOf(route: string, base: string): ConsoleNav | undefined {
  const routeParts = routeSegments(route);
  const baseParts = routeSegments(base);
  if (routeParts.length < baseParts.length) return undefined;
  if (!baseParts.every((s, i) => routeParts[i] === s)) return undefined;
  return parseConsoleNav(routeParts.slice(baseParts.length));
}
