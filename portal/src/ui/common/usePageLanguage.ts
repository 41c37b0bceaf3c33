import { useSyncExternalStore } from 'react';
import { pageLanguage } from './formatters';

// The page's language is the lang attribute the language provider writes on every switch. Watching that
// attribute lets time labels follow a switch anywhere, also outside the console's label set and the
// language provider (tests, the bubble).
function subscribe(onChange: () => void): () => void {
  if (typeof MutationObserver === 'undefined' || typeof document === 'undefined') return () => undefined;
  const observer = new MutationObserver(onChange);
  observer.observe(document.documentElement, { attributes: true, attributeFilter: ['lang'] });
  return () => observer.disconnect();
}

/** The page's language, rendering again when it changes. */
export function usePageLanguage(): string {
  return useSyncExternalStore(subscribe, pageLanguage, pageLanguage);
}
