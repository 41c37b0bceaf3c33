// File-change events of a project's workspace, on the notification stream, so that open editors learn
// when a file changed under them (an agent turn, a restore of a chat's changes, a git checkout or pull,
// another tab). The record:
//   {kind: "files_changed", projectId, sessionId: null,
//    data: {changes: [{path, type "file"|"dir", size, mtime} | {path, deleted: true}], under?}}
// `changes` names what the node itself wrote, with the file's state after the write; `under` (a
// workspace-relative folder, "" for the whole workspace) says that anything below it may have changed
// (a git operation), so a client checks what it holds there.

import path from 'node:path';
import { resolveInside, statOrNull } from './workspace-fs.js';

export function fileVersion(st) {
  return { size: st.isDirectory() ? 0 : st.size, mtime: st.mtime.toISOString() };
}

export function createFileEvents(store) {
  const send = (projectId, data) => store.notify('files_changed', null, data, projectId);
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
        const st = statOrNull(abs);
        const clean = path.relative(root, abs).split(path.sep).join('/');
        changes.push(st ? { path: clean, type: st.isDirectory() ? 'dir' : 'file', ...fileVersion(st) } : { path: clean, deleted: true });
      }
      if (changes.length > 0) send(project.id, { changes });
    },
    /** Anything below `rel` may have changed. */
    below(project, rel = '') {
      send(project.id, { changes: [], under: rel });
    },
  };
}
