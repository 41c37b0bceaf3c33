// Which page the root component shows for a route, in which authentication state, and which routes are
// old addresses that now live elsewhere.

import { routeSegments } from './consoleNav';

/** Where an old route now lives; null when the route stays. Applied whatever the authentication state. */
export function redirectFor(route: string): string | null {
  const [first, second, third, fourth] = routeSegments(route);
  let target: string | null = null;
  if (first === 'fleets' && !(third === 'nodes' && fourth !== undefined)) target = '/workspace';
  else if (first === 'account') target = '/settings';
  else if (first === 'api') target = '/settings/api';
  else if (first === 'schedules' || (first === 'settings' && second === 'schedules')) target = '/workspace';
  return target !== null && target !== route ? target : null;
}

export type AppPage =
  | { page: 'skeleton' }
  | { page: 'login' }
  | { page: 'landing' }
  | { page: 'localShell' }
  | { page: 'localConsole' }
  | { page: 'remoteNode'; fleetId: string; nodeId: string }
  | { page: 'notifications' }
  | { page: 'jobs' }
  | { page: 'settings' }
  | { page: 'topup' }
  | { page: 'admin' }
  | { page: 'adminDenied' }
  | { page: 'workspace' };

export interface RouteContext {
  /** The authentication context is still loading. */
  loading: boolean;
  signedIn: boolean;
  role?: string | null;
  /** In the desktop with a known local node. */
  desktopWithLocalNode: boolean;
  /**
   * In the desktop, node or not: without one the local console's pages say why and offer a retry, where
   * the sign-in page would leave a first-run user stuck.
   */
  desktop?: boolean;
}

export interface ResolvedRoute {
  view: AppPage;
  /** The page fills the window without the mobile tab bar. */
  consoleLayout: boolean;
}

const plain = (view: AppPage): ResolvedRoute => ({ view, consoleLayout: false });

export function resolveRoute(route: string, ctx: RouteContext): ResolvedRoute {
  if (ctx.loading) return plain({ page: 'skeleton' });
  // A hash route carries its query with it ("#/topup?amount=30"); the page is chosen by the path alone.
  const segments = routeSegments(route.replace(/[?#].*$/, ''));
  const [first, second, third, fourth] = segments;

  const localConsole = ctx.desktopWithLocalNode || ctx.desktop === true;
  if (!ctx.signedIn) {
    if (!localConsole || first === 'login') return plain({ page: 'login' });
    if (route === '/welcome') return plain({ page: 'landing' });
    return plain({ page: 'localShell' });
  }

  if (first === 'local' && localConsole) return { view: { page: 'localConsole' }, consoleLayout: true };
  if (first === 'fleets' && second !== undefined && third === 'nodes' && fourth !== undefined) {
    return { view: { page: 'remoteNode', fleetId: second, nodeId: fourth }, consoleLayout: true };
  }
  switch (first) {
    case 'notifications':
      return plain({ page: 'notifications' });
    case 'jobs':
      return plain({ page: 'jobs' });
    case 'settings':
    case 'api':
      return plain({ page: 'settings' });
    case 'topup':
      return plain({ page: 'topup' });
    case 'admin':
      return plain({ page: ctx.role === 'admin' ? 'admin' : 'adminDenied' });
    default:
      return plain({ page: 'workspace' });
  }
}
