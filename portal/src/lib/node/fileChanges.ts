// The state of a workspace file (size and modification time) as the node reports it, and the node's
// file-change notifications ("files_changed"), which tell open editors that a file moved on under them.

import type { FileVersion, NodeNotification } from './types';

/** The file's state in a file answer ({size, mtime}, as reads, writes and listings give it), or null when it names none. */
export function fileVersionOf(answer: unknown): FileVersion | null {
  if (!answer || typeof answer !== 'object') return null;
  const { size, mtime } = answer as { size?: unknown; mtime?: unknown };
  if (typeof size !== 'number' || !Number.isFinite(size) || typeof mtime !== 'string' || mtime === '') return null;
  return { size, mtime };
}

export function sameFileVersion(a: FileVersion | null, b: FileVersion | null): boolean {
  return a !== null && b !== null && a.size === b.size && a.mtime === b.mtime;
}

/** A write refused because the file is no longer in the state the text was edited from. */
export function isFileChangedError(error: unknown): boolean {
  if (!error || typeof error !== 'object') return false;
  const { code, message } = error as { code?: unknown; message?: unknown };
  return code === 'file_changed' || (typeof message === 'string' && /file_changed|changed on disk/i.test(message));
}

/** What a file-change notification says about one path. */
export type FileChange = { kind: 'changed'; version: FileVersion | null } | { kind: 'deleted' } | { kind: 'maybe' };

export interface FileChanges {
  projectId: string | null;
  /** Each named path with its new state (version null when the node did not give one). */
  paths: ReadonlyMap<string, FileChange>;
  /** A folder below which anything may have changed ("" for the whole workspace), or null. */
  under: string | null;
}

export const FILES_CHANGED = 'files_changed';

/** Reads a "files_changed" notification; null for any other notification or a malformed one. */
export function fileChangesOf(n: NodeNotification): FileChanges | null {
  if (n?.kind !== FILES_CHANGED || !n.data || typeof n.data !== 'object') return null;
  const data = n.data as { changes?: unknown; under?: unknown };
  const paths = new Map<string, FileChange>();
  if (Array.isArray(data.changes)) {
    for (const c of data.changes) {
      if (!c || typeof c !== 'object' || typeof (c as { path?: unknown }).path !== 'string') continue;
      const entry = c as { path: string; deleted?: unknown };
      paths.set(entry.path.replace(/^\/+/, ''), entry.deleted === true ? { kind: 'deleted' } : { kind: 'changed', version: fileVersionOf(c) });
    }
  }
  const under = typeof data.under === 'string' ? data.under.replace(/^\/+|\/+$/g, '') : null;
  if (paths.size === 0 && under === null) return null;
  return { projectId: typeof n.projectId === 'string' ? n.projectId : null, paths, under };
}

/** What `changes` says about `path`, or null when it does not concern it. */
export function changeFor(changes: FileChanges, path: string): FileChange | null {
  const named = changes.paths.get(path);
  if (named) return named;
  const { under } = changes;
  if (under !== null && (under === '' || path === under || path.startsWith(under + '/'))) return { kind: 'maybe' };
  return null;
}
