// Whether a media query matches now, followed as the window changes (the console's narrow layout).

import { useEffect, useState } from 'react';

export function useMediaQuery(query: string): boolean {
  const get = () => typeof window.matchMedia === 'function' && window.matchMedia(query).matches;
  const [matches, setMatches] = useState(get);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const list = window.matchMedia(query);
    const update = () => setMatches(list.matches);
    list.addEventListener?.('change', update);
    update();
    return () => list.removeEventListener?.('change', update);
  }, [query]);
  return matches;
}
