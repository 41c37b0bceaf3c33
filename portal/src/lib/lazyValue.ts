// A value made on its first use rather than when its module loads: the console's start does not pay for
// what only a later action needs. An Intl collator or segmenter builds its locale's tables as it is made,
// which in the desktop's web engine costs milliseconds of the first screen's time.

export function lazyValue<T>(make: () => T): () => T {
  let made: { value: T } | null = null;
  return () => (made ??= { value: make() }).value;
}
