// Tab contents are keyed by a name that survives renames of their tab, so a file's editor keeps its text and
// unsaved edits when the file or a folder above it moves. A tab opened later on the old path gets a new name.

export interface TabContentKeys {
  /** The content key of a tab id, made on first use. */
  keyOf(id: string): string;
  /**
   * Carries keys over a rename (old id → new id). A tab that lands on the id of the tab in front gives way to
   * it, so it keeps that tab's key.
   */
  follow(moved: ReadonlyMap<string, string>, frontId: string | null): void;
}

export function createTabContentKeys(): TabContentKeys {
  const keys = new Map<string, string>();
  let made = 0;
  return {
    keyOf(id) {
      let key = keys.get(id);
      if (key === undefined) {
        key = 'k' + ++made;
        keys.set(id, key);
      }
      return key;
    },
    follow(moved, frontId) {
      const carried: Array<[string, string | undefined]> = [...moved].map(([from, to]) => [to, keys.get(from)]);
      for (const from of moved.keys()) keys.delete(from);
      for (const [to, key] of carried) if (to !== frontId && key !== undefined) keys.set(to, key);
    },
  };
}
