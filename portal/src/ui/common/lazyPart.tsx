// A part of a screen whose code is fetched the first time it shows, in a suspense boundary of its own so
// that the rest of the screen draws meanwhile.

import { createElement, lazy, Suspense, type ComponentType, type ReactNode } from 'react';

/**
 * `load` answers the component; `fallback` shows until its code has come. A load that failed is tried
 * again the next time the part mounts (an error boundary's retry), not answered from the failed attempt.
 */
export function lazyPart<P extends object>(load: () => Promise<ComponentType<P>>, fallback: ReactNode = null): ComponentType<P> {
  // The loaded component takes the part's props as one value: a lazy component's own props type does not
  // carry a generic component's props through.
  const make = () =>
    lazy(() =>
      load().then(
        (component) => ({ default: ({ part }: { part: P }) => createElement(component, part) }),
        (error: unknown) => {
          Loaded = make();
          throw error;
        },
      ),
    );
  let Loaded = make();
  return function LazyPart(props: P) {
    const Part = Loaded;
    return (
      <Suspense fallback={fallback}>
        <Part part={props} />
      </Suspense>
    );
  };
}
