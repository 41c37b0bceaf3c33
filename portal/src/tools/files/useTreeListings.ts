// The tree's folder listings: loaded lazily, one request per folder at a time; answers that arrive after
// the client or project changed (or after a refresh) are dropped.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { errorLabel, useLabels } from '../../ui/labels';
import { isSameOrInside, parentOf } from './names';
import { dropListings, type TreeEntry } from './treeModel';

function entriesOf(answer: unknown): TreeEntry[] {
  const list = Array.isArray(answer) ? answer : (answer as { entries?: unknown })?.entries;
  if (!Array.isArray(list)) return [];
  return list
    .filter((e): e is { name: string; path: string; type?: string } => !!e && typeof e.name === 'string' && typeof e.path === 'string')
    .map((e) => ({ name: e.name, path: e.path, type: e.type === 'dir' ? 'dir' : 'file' }));
}

export function useTreeListings(client: NodeClient, projectId: string) {
  const [listings, setListings] = useState<ReadonlyMap<string, readonly TreeEntry[]>>(() => new Map());
  const [loading, setLoading] = useState<ReadonlySet<string>>(() => new Set());
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set(['']));
  const [error, setErrorState] = useState('');
  // A listing that loads clears a listing's failure, not the report of an action that just ended.
  const errorFromListing = useRef(false);
  const setError = useCallback((text: string) => {
    errorFromListing.current = false;
    setErrorState(text);
  }, []);
  const epoch = useRef(0);
  // Read at the failure, so that a change of language does not make a new loader (and a reload).
  const currentLabels = useLabels();
  const labels = useRef(currentLabels);
  labels.current = currentLabels;

  const load = useCallback(
    async (dir: string) => {
      const at = epoch.current;
      setLoading((s) => new Set(s).add(dir));
      let entries: TreeEntry[] = [];
      let failure = '';
      try {
        entries = entriesOf(await client.listFiles(projectId, dir));
      } catch (err) {
        failure = errorLabel(labels.current, err);
      }
      if (at !== epoch.current) return;
      setListings((m) => new Map(m).set(dir, entries));
      if (failure !== '') {
        errorFromListing.current = true;
        setErrorState(failure);
      } else if (errorFromListing.current) {
        errorFromListing.current = false;
        setErrorState('');
      }
      setLoading((s) => {
        const next = new Set(s);
        next.delete(dir);
        return next;
      });
    },
    [client, projectId],
  );

  const reset = useCallback(() => {
    epoch.current++;
    setListings(new Map());
    setLoading(new Set());
    setExpanded(new Set(['']));
    setError('');
  }, [setError]);

  // A new client or project starts over from the root.
  useEffect(() => reset(), [client, projectId, reset]);

  // Every expanded folder without a listing is loaded.
  useEffect(() => {
    for (const dir of expanded) if (!listings.has(dir) && !loading.has(dir)) void load(dir);
  }, [expanded, listings, loading, load]);

  const expand = useCallback((dirs: readonly string[]) => {
    setExpanded((s) => (dirs.every((d) => s.has(d)) ? s : new Set([...s, ...dirs])));
  }, []);

  const toggle = useCallback((dir: string) => {
    setExpanded((s) => {
      const next = new Set(s);
      if (next.has(dir)) next.delete(dir);
      else next.add(dir);
      return next;
    });
  }, []);

  /** Loads the folders again and keeps them expanded. */
  const reload = useCallback(
    (dirs: readonly string[]) => {
      const unique = [...new Set(dirs)];
      expand(unique);
      for (const dir of unique) void load(dir);
    },
    [expand, load],
  );

  /** Forgets the listings of `paths` and everything below them (they moved or were deleted). */
  const forget = useCallback((paths: readonly string[]) => {
    setListings((m) => dropListings(m, paths));
    setExpanded((s) => new Set([...s].filter((d) => d === '' || !paths.some((p) => p !== '' && isSameOrInside(d, p)))));
  }, []);

  /** Expands every folder above `path`. */
  const reveal = useCallback(
    (path: string, self = false) => {
      const dirs: string[] = [''];
      let dir = self ? path : parentOf(path);
      while (dir !== '') {
        dirs.push(dir);
        dir = parentOf(dir);
      }
      expand(dirs);
    },
    [expand],
  );

  return { listings, loading, expanded, error, setError, load, reset, toggle, reload, forget, reveal };
}
