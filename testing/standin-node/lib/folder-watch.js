// Watches folder trees for changes made by anything at all (the user's own editor, a shell, `echo x >> f`)
// and hands the changed paths over in batches. One watch per folder, not per file: a folder's watch already
// reports every change of the files in it, and a workspace has far fewer folders than files. Folders made
// later are watched as they appear; a folder that goes away (its whole tree, or a root) is simply let go.
// `.git` (its changes reach the working files, which are watched) and `node_modules` are left out, and at
// most `maxFolders` folders are watched in all, so a huge tree costs a bounded number of watches.

import fs from 'node:fs';
import path from 'node:path';

const SKIPPED_NAMES = new Set(['.git', 'node_modules']);
export const MAX_WATCHED_FOLDERS = 2000;
export const BATCH_MS = 100;

/**
 * `roots()` answers the absolute folders to watch now (read again by `sync()`); `onChanges(paths)` gets the
 * absolute paths changed since the last batch, at most once per `batchMs`; `skip(folder)` leaves a folder
 * (and what is below it) out unless it is itself a root.
 */
export function watchFolders({ roots, onChanges, skip = () => false, batchMs = BATCH_MS, maxFolders = MAX_WATCHED_FOLDERS, log = () => {} }) {
  const watches = new Map(); // folder → FSWatcher
  let wanted = new Set();
  let pending = new Set();
  let timer = null;
  let closed = false;
  let toldFull = false;

  const inside = (folder, root) => folder === root || folder.startsWith(root + path.sep);

  function changed(abs) {
    pending.add(abs);
    timer ??= setTimeout(flush, batchMs);
  }

  function flush() {
    timer = null;
    const paths = [...pending];
    pending = new Set();
    if (paths.length > 0 && !closed) onChanges(paths);
  }

  function unwatch(folder) {
    for (const [f, w] of watches) {
      if (!inside(f, folder)) continue;
      w.close();
      watches.delete(f);
    }
  }

  function watchOne(folder) {
    if (closed || watches.has(folder)) return false;
    if (watches.size >= maxFolders) {
      if (!toldFull) log(`more than ${maxFolders} folders in the workspaces: changes in the others are not watched`);
      toldFull = true;
      return false;
    }
    let w;
    try {
      // Not persistent: the node's server keeps the process alive, never a watch.
      w = fs.watch(folder, { persistent: false }, (type, name) => onEvent(folder, name));
    } catch {
      return false; // gone (or unreadable) before it could be watched
    }
    w.on('error', () => unwatch(folder));
    watches.set(folder, w);
    return true;
  }

  // `fresh`: a folder that appeared while watched. What it holds may have been made before its own watch
  // began, so each entry counts as changed.
  async function watchTree(folder, { isRoot = false, fresh = false } = {}) {
    if (!isRoot && (SKIPPED_NAMES.has(path.basename(folder)) || skip(folder))) return;
    if (!watchOne(folder)) return;
    let entries;
    try {
      entries = await fs.promises.readdir(folder, { withFileTypes: true });
    } catch {
      return;
    }
    for (const e of entries) {
      if (closed) return;
      const abs = path.join(folder, e.name);
      if (fresh) changed(abs);
      // A link to a folder is not followed: it may lead out of the workspace, or round in a circle.
      if (e.isDirectory()) await watchTree(abs, { fresh });
    }
  }

  function onEvent(folder, name) {
    if (closed) return;
    if (name === null || name === undefined) return changed(folder);
    // A watched folder that is itself removed reports its own name.
    if (String(name) === path.basename(folder) && !fs.existsSync(folder)) {
      unwatch(folder);
      return changed(folder);
    }
    const abs = path.join(folder, String(name));
    changed(abs);
    let st = null;
    try {
      st = fs.lstatSync(abs);
    } catch {
      // Gone: a folder that was watched is let go with everything below it.
    }
    if (st?.isDirectory()) {
      if (!watches.has(abs)) void watchTree(abs, { fresh: true });
    } else if (watches.has(abs)) unwatch(abs);
  }

  return {
    /** Reads the roots again: new ones are watched, folders under none of them any more are let go. */
    sync() {
      if (closed) return;
      const now = new Set(roots().map((r) => path.resolve(r)));
      const same = now.size === wanted.size && [...now].every((r) => wanted.has(r) && watches.has(r));
      if (same) return;
      wanted = now;
      for (const folder of [...watches.keys()]) {
        if (![...wanted].some((r) => inside(folder, r))) unwatch(folder);
      }
      for (const r of wanted) if (!watches.has(r)) void watchTree(r, { isRoot: true });
    },
    close() {
      closed = true;
      clearTimeout(timer);
      timer = null;
      for (const w of watches.values()) w.close();
      watches.clear();
    },
    /** How many folders are watched (for tests). */
    get size() {
      return watches.size;
    },
  };
}
