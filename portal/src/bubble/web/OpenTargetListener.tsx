// The main window's side of the bubble: a target the shell forwards ("vy://open-target") becomes a route.

import { useEffect, useRef } from 'react';
import { navigate } from '../../context/router';
import { onOpenTarget } from '../../lib/desktop';
import { useHubRealtime } from '../../lib/hub/useHubRealtime';
import { hubFleetLookup, resolveOpenTarget } from './resolveOpenTarget';

export function OpenTargetListener() {
  const { fleets } = useHubRealtime();
  // The groups current when a target arrives, not those of the moment the listener subscribed.
  const fleetsRef = useRef(fleets);
  fleetsRef.current = fleets;
  useEffect(() => {
    // A remote chat may wait on the Hub; when the user picks again meanwhile, the later pick wins.
    let latest = 0;
    const stop = onOpenTarget((target) => {
      const mine = ++latest;
      void resolveOpenTarget(target, { fleets: fleetsRef.current, lookupFleetId: hubFleetLookup }).then((route) => {
        if (mine === latest) navigate(route);
      });
    });
    return () => {
      latest = -1;
      stop();
    };
  }, []);
  return null;
}
