// Links that arrive from outside the router (toasts, notifications) as full URLs, hash links or bare paths.

const ABSOLUTE = /^[a-z][a-z0-9+.-]*:\/\//i;

/** The route a link points at: the part after "#" if any, an absolute URL's path and query, with a leading "/". */
export function normalizeLink(link: string): string {
  const hash = link.indexOf('#');
  let route = hash >= 0 ? link.slice(hash + 1) : link;
  if (ABSOLUTE.test(route)) {
    try {
      const url = new URL(route);
      route = url.pathname + url.search;
    } catch {
      // Not a URL after all: used as a path.
    }
  }
  if (route === '') return '/';
  return route.startsWith('/') ? route : '/' + route;
}
