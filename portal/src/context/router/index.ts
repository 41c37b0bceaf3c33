// The router of the page: one instance, its mode fixed when this module loads.

import { appFileHref, convertHashRoute, createRouter, modeForProtocol, type LinkEvent } from './history';
import { useRouterConsoleNav, useRouterRoute, type ConsoleNavBinding } from './hooks';

export const appRouter = createRouter(window, modeForProtocol(window.location.protocol));
convertHashRoute(window, appRouter.mode);

export const currentRoute = (): string => appRouter.current();
export const navigate = (path: string): void => appRouter.navigate(path);
/** Goes to `path` in place of the current entry, so Back does not return to a route that redirects. */
export const replaceRoute = (path: string): void => appRouter.replace(path);
export const routeHref = (path: string): string => appRouter.routeHref(path);
/** The address of an app file such as "logo.png", right from whatever route the page is at. */
export const appFile = (name: string): string => appFileHref(appRouter.mode, name);
export const linkClick = (path: string): ((event: LinkEvent) => void) => appRouter.linkClick(path);
export const useRoute = (): string => useRouterRoute(appRouter);
export const useConsoleNav = (base: string): ConsoleNavBinding => useRouterConsoleNav(appRouter, base);

export { normalizeLink } from './links';
export {
  buildConsolePath,
  consoleProjectPath,
  consoleSessionPath,
  parseConsoleNav,
  routeSegments,
  type ConsoleNav,
  type ConsolePanel,
} from './consoleNav';
export { redirectFor, resolveRoute, type AppPage, type ResolvedRoute, type RouteContext } from './routeTable';
export { createRouter, modeForProtocol, type LinkEvent, type RouteMode, type Router } from './history';
export type { ConsoleNavBinding } from './hooks';
