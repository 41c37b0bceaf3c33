// The router as React hooks.

import { useCallback, useEffect, useMemo, useState } from 'react';
import { buildConsolePath, consoleNavOf, type ConsoleNav } from './consoleNav';
import type { Router } from './history';

/** The current route of `router`, re-rendering on every change. */
export function useRouterRoute(router: Router): string {
  const [route, setRoute] = useState(router.current);
  useEffect(() => {
    const update = () => setRoute(router.current());
    const unsubscribe = router.subscribe(update);
    update(); // a change between the first render and this effect
    return unsubscribe;
  }, [router]);
  return route;
}

export interface ConsoleNavBinding {
  nav: ConsoleNav | undefined;
  onNavChange: (nav: ConsoleNav) => void;
}

/** A console's state bound to the route under `base`. */
export function useRouterConsoleNav(router: Router, base: string): ConsoleNavBinding {
  const route = useRouterRoute(router);
  const nav = useMemo(() => consoleNavOf(route, base), [route, base]);
  const onNavChange = useCallback((next: ConsoleNav) => router.navigate(buildConsolePath(next, base)), [router, base]);
  return useMemo(() => ({ nav, onNavChange }), [nav, onNavChange]);
}
