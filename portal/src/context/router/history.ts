// The app's router without a router library. Served over http(s) (the Hub in a browser), routes are real
// paths kept with the history API; served from the desktop's own scheme, they live in the URL's hash.
// The mode is fixed when the page loads.

export type RouteMode = 'path' | 'hash';

export interface LinkEvent {
  defaultPrevented: boolean;
  button: number;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  preventDefault(): void;
}

export interface Router {
  readonly mode: RouteMode;
  /** The current route, always beginning with "/" unless the hash says otherwise. */
  current(): string;
  navigate(path: string): void;
  /** Like `navigate`, but replacing the current history entry (used for redirects). */
  replace(path: string): void;
  routeHref(path: string): string;
  linkClick(path: string): (event: LinkEvent) => void;
  /** Calls `onChange` after every route change; answers the unsubscribe function. */
  subscribe(onChange: () => void): () => void;
}

/**
 * The address of one of the app's own top-level files (the logo). With routes as real paths the page may be
 * open at "/admin/users/u1", where "./logo.png" would name a file below the route; the app's files sit at the
 * root. With routes in the hash the page itself is at the root, and the relative name also works from the
 * desktop's scheme and from a file.
 */
export const appFileHref = (mode: RouteMode, name: string): string => (mode === 'path' ? '/' : './') + name;

export function modeForProtocol(protocol: string): RouteMode {
  return protocol === 'http:' || protocol === 'https:' ? 'path' : 'hash';
}

export function createRouter(win: Window, mode: RouteMode): Router {
  // Path mode: every mounted route hook, told after each navigate (the history API has no event for it).
  const listeners = new Set<() => void>();
  const notify = () => {
    for (const listener of [...listeners]) listener();
  };

  const current = (): string => {
    if (mode === 'hash') return win.location.hash.replace(/^#/, '') || '/';
    return win.location.pathname || '/';
  };

  const router: Router = {
    mode,
    current,
    navigate(path) {
      const target = path || '/';
      if (mode === 'hash') {
        win.location.hash = target;
        return;
      }
      if (target === win.location.pathname) return;
      win.history.pushState(null, '', target);
      notify();
    },
    replace(path) {
      const target = path || '/';
      if (mode === 'hash') {
        const url = new URL(win.location.href);
        url.hash = target;
        win.location.replace(url.href);
        return;
      }
      if (target === win.location.pathname) return;
      win.history.replaceState(null, '', target);
      notify();
    },
    routeHref: (path) => (mode === 'hash' ? '#' + path : path),
    linkClick: (path) => (event) => {
      if (event.defaultPrevented || event.button !== 0) return;
      if (event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
      event.preventDefault();
      router.navigate(path);
    },
    subscribe(onChange) {
      if (mode === 'hash') {
        win.addEventListener('hashchange', onChange);
        return () => win.removeEventListener('hashchange', onChange);
      }
      listeners.add(onChange);
      win.addEventListener('popstate', onChange);
      return () => {
        listeners.delete(onChange);
        win.removeEventListener('popstate', onChange);
      };
    },
  };
  return router;
}

/**
 * Path mode at start-up: a link into the desktop's hash routes ("…#/settings") opened in a browser shows
 * that route, without adding a history entry.
 */
export function convertHashRoute(win: Window, mode: RouteMode): void {
  if (mode !== 'path' || !win.location.hash.startsWith('#/')) return;
  win.history.replaceState(null, '', win.location.hash.slice(1) || '/');
}
