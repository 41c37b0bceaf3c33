// File-change events of a project's workspace, on the notification stream, so that open editors learn
// when a file changed under them (an agent turn, a restore of a chat's changes, a git checkout or pull,
// another tab, or something outside the node: the user's own editor, a shell). The record:
//   {kind: "files_changed", projectId, sessionId: null,
//    data: {changes: [{path, type "file"|"dir", size, mtime} | {path, deleted: true}], under?}}
// `changes` names what changed, with the file's state after the change; `under` (a workspace-relative
// folder, "" for the whole workspace) says that anything below it may have changed (a git operation, or
// more outside changes at once than are worth naming), so a client checks what it holds there.
//
// The node's own writes are told at once. Changes seen by watching the workspaces (lib/folder-watch.js)
// come a moment later, and those include the node's own writes again: a path whose state is the one last
// told for it is not told twice.

import path from 'node:path';
import { resolveInside, statOrNull } from './workspace-fs.js';

// How long a told state is remembered to recognise its echo from the watch (which comes within
// milliseconds); an echo later than this is told again, which a client takes as no change.
const ECHO_MS = 10_000;
// More outside changes than this in one project at once are told as "anything below may have changed".
const MAX_NAMED_OUTSIDE = 200;

export function fileVersion(st) {
  return { size: st.isDirectory() ? 0 : st.size, mtime: st.mtime.toISOString() };
}

const changeOf = (rel, st) => (st ? { path: rel, type: st.isDirectory() ? 'dir' : 'file', ...fileVersion(st) } : { path: rel, deleted: true });
const stateOf = (c) => (c.deleted ? 'deleted' : `${c.type}:${c.size}:${c.mtime}`);

/** The "/"-separated path of `abs` below `root`; null when it is not below it (or is the root itself). */
function relBelow(root, abs) {
  const rel = path.relative(root, abs);
  if (rel === '' || rel.startsWith('..') || path.isAbsolute(rel)) return null;
  return rel.split(path.sep).join('/');
}

/** The deepest folder that holds every one of `rels` ("" for the workspace). */
function commonFolder(rels) {
  let common = rels[0].split('/').slice(0, -1);
  for (const rel of rels) {
    const parts = rel.split('/');
    let i = 0;
    while (i < common.length && i < parts.length - 1 && common[i] === parts[i]) i++;
    common = common.slice(0, i);
  }
  return common.join('/');
}

export function createFileEvents(store) {
  const send = (projectId, data) => store.notify('files_changed', null, data, projectId);
  const told = new Map(); // projectId + "\0" + path → {state, at}
  const remember = (projectId, changes) => {
    const at = Date.now();
    for (const c of changes) told.set(projectId + '\0' + c.path, { state: stateOf(c), at });
  };
  const forgetOld = () => {
    const before = Date.now() - ECHO_MS;
    for (const [key, t] of told) if (t.at < before) told.delete(key);
  };

  return {
    /** Tells the state of each of `rels` (workspace-relative paths) of `project` now. */
    changed(project, rels) {
      const root = project.workspaceRoot;
      const changes = [];
      for (const rel of new Set(rels)) {
        let abs;
        try {
          abs = resolveInside(root, rel);
        } catch {
          continue;
        }
        const clean = path.relative(root, abs).split(path.sep).join('/');
        changes.push(changeOf(clean, statOrNull(abs)));
      }
      if (changes.length === 0) return;
      remember(project.id, changes);
      send(project.id, { changes });
    },
    /** Anything below `rel` may have changed. */
    below(project, rel = '') {
      send(project.id, { changes: [], under: rel });
    },
    /** Paths (absolute) that something changed: every project they lie in hears of those not told already. */
    outside(paths) {
      forgetOld();
      for (const project of store.projects.values()) {
        const changes = [];
        for (const abs of paths) {
          const rel = relBelow(project.workspaceRoot, abs);
          if (rel === null) continue;
          const change = changeOf(rel, statOrNull(abs));
          if (told.get(project.id + '\0' + rel)?.state !== stateOf(change)) changes.push(change);
        }
        if (changes.length === 0) continue;
        remember(project.id, changes);
        if (changes.length > MAX_NAMED_OUTSIDE) send(project.id, { changes: [], under: commonFolder(changes.map((c) => c.path)) });
        else send(project.id, { changes });
      }
    },
  };
}
