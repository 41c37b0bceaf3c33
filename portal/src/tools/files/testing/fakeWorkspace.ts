// An in-memory workspace behind the node operations the file tree uses, for tests and benchmarks. It keeps
// the node's answers' shapes and records every call; `fail` makes one operation reject.

import type { NodeClient } from '../../../lib/node';

export interface FakeWorkspace {
  client: NodeClient;
  files: Map<string, string>;
  dirs: Set<string>;
  calls: Array<[string, ...unknown[]]>;
  fail: Partial<Record<string, string>>;
}

const parentOf = (p: string) => (p.includes('/') ? p.slice(0, p.lastIndexOf('/')) : '');
const nameOf = (p: string) => p.slice(p.lastIndexOf('/') + 1);

/** A workspace holding `paths` (a trailing "/" marks a folder; parents are made as needed). */
export function fakeWorkspace(paths: readonly string[] = []): FakeWorkspace {
  const files = new Map<string, string>();
  const dirs = new Set<string>();
  const addDirs = (p: string) => {
    for (let d = p; d !== ''; d = parentOf(d)) dirs.add(d);
  };
  for (const p of paths) {
    if (p.endsWith('/')) addDirs(p.slice(0, -1));
    else {
      files.set(p, '');
      addDirs(parentOf(p));
    }
  }
  const calls: FakeWorkspace['calls'] = [];
  const fail: FakeWorkspace['fail'] = {};
  const op =
    <A extends unknown[], R>(name: string, body: (...args: A) => R) =>
    async (...args: A): Promise<R> => {
      calls.push([name, ...args.slice(1)]);
      if (fail[name]) throw new Error(fail[name]);
      return body(...args);
    };
  const moveTree = (from: string, to: string, copy: boolean) => {
    for (const [p, c] of [...files]) if (p === from || p.startsWith(from + '/')) {
      files.set(to + p.slice(from.length), c);
      if (!copy) files.delete(p);
    }
    for (const d of [...dirs]) if (d === from || d.startsWith(from + '/')) {
      dirs.add(to + d.slice(from.length));
      if (!copy) dirs.delete(d);
    }
  };
  const client = {
    listFiles: op('listFiles', (_p: string, dir: string = '') => {
      if (dir !== '' && !dirs.has(dir)) throw new Error('no such folder: ' + dir);
      const entries = [
        ...[...dirs].filter((d) => parentOf(d) === dir).sort().map((d) => ({ name: nameOf(d), path: d, type: 'dir' })),
        ...[...files.keys()].filter((f) => parentOf(f) === dir).sort().map((f) => ({ name: nameOf(f), path: f, type: 'file', size: files.get(f)!.length })),
      ];
      return { path: dir, entries };
    }),
    createDir: op('createDir', (_p: string, path: string) => void addDirs(path)),
    createFile: op('createFile', (_p: string, path: string) => {
      if (files.has(path)) throw new Error('already exists');
      files.set(path, '');
      addDirs(parentOf(path));
    }),
    writeFileBase64: op('writeFileBase64', (_p: string, path: string, base64: string) => {
      files.set(path, atob(base64));
      addDirs(parentOf(path));
    }),
    renamePath: op('renamePath', (_p: string, path: string, name: string) => {
      const to = (parentOf(path) ? parentOf(path) + '/' : '') + name;
      moveTree(path, to, false);
      return { path: to };
    }),
    moveFiles: op('moveFiles', (_p: string, paths: string[], dest: string) => ({
      moved: paths.map((from) => {
        const to = (dest ? dest + '/' : '') + nameOf(from);
        moveTree(from, to, false);
        return { from, to };
      }),
    })),
    copyFiles: op('copyFiles', (_p: string, paths: string[], dest: string) => ({
      copied: paths.map((from) => {
        const to = (dest ? dest + '/' : '') + nameOf(from);
        moveTree(from, to, true);
        return { from, to };
      }),
    })),
    deleteFiles: op('deleteFiles', (_p: string, paths: string[]) => {
      for (const p of paths) {
        for (const f of [...files.keys()]) if (f === p || f.startsWith(p + '/')) files.delete(f);
        for (const d of [...dirs]) if (d === p || d.startsWith(p + '/')) dirs.delete(d);
      }
      return { deleted: paths };
    }),
    zipDownload: op('zipDownload', (_p: string, paths: string[]) => ({ name: nameOf(paths[0] ?? 'files') + '.zip', base64: 'UEsFBgAAAAAAAAAAAAAAAAAAAAAAAA==' })),
    searchFiles: op('searchFiles', (_p: string, q: string) =>
      [...dirs, ...files.keys()].filter((p) => nameOf(p).includes(q)).map((p) => ({ path: p, type: dirs.has(p) ? 'dir' : 'file' })),
    ),
    searchContent: op('searchContent', () => ({ matches: [], files: 0, total: 0, ms: 1, engine: 'node' })),
  };
  return { client: client as unknown as NodeClient, files, dirs, calls, fail };
}
