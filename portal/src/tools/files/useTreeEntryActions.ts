// The file tree's entry actions: copy, move, new entry, rename, delete and zip download, each ending on the
// tree's error line when the node refuses part of it.

import { useCallback, useState, type Dispatch, type MutableRefObject, type SetStateAction } from 'react';
import { saveBase64File } from '../../lib/desktop/download';
import { moveAfterWrites, type NodeClient } from '../../lib/node';
import { errorLabel, type ConsoleLabels } from '../../ui/labels';
import { baseName, joinPath, parentOf, typedName, typedPath } from './names';
import { copyDestination, failureText, movablePaths, outermostPaths, type Selection } from './treeModel';

export interface TreeEntryHost {
  client: NodeClient;
  projectId: string;
  labels: ConsoleLabels;
  /** What the tree reads now: a copy waits while a transfer or copy runs. */
  live: MutableRefObject<{ busy: boolean }>;
  reload: (dirs: readonly string[]) => void;
  forget: (paths: readonly string[]) => void;
  reveal: (path: string) => void;
  setError: (text: string) => void;
  setSelection: Dispatch<SetStateAction<Selection>>;
  setClip: Dispatch<SetStateAction<string[]>>;
  onOpenFile: (path: string, line?: number) => void;
  onRenamed?: (from: string, to: string) => void;
}

export function useTreeEntryActions({ client, projectId, labels, live, reload, forget, reveal, setError, setSelection, setClip, onOpenFile, onRenamed }: TreeEntryHost) {
  const [copying, setCopying] = useState(false);

  // ---- copy, move, rename, new, delete, zip ----
  const copyInto = useCallback(
    async (paths: readonly string[], folder: string) => {
      if (paths.length === 0 || live.current.busy) return;
      const dest = copyDestination(folder, paths);
      setCopying(true);
      try {
        const answer = (await client.copyFiles(projectId, [...paths], dest)) as { failed?: Array<{ path: string; error?: string; message?: string }> } | null;
        const failed = (answer?.failed ?? []).map((f) => ({ path: f.path, message: String(f.error ?? f.message ?? '') }));
        setSelection({ selected: [...paths], anchor: paths[paths.length - 1] ?? null });
        reload([dest]);
        setError(failureText(failed, labels.lang));
      } catch (err) {
        setError(errorLabel(labels, err));
      } finally {
        setCopying(false);
      }
    },
    [client, projectId, reload, setError],
  );

  const moveInto = useCallback(
    async (paths: readonly string[], dest: string) => {
      // A folder never moves into itself or below itself; such paths are left where they are.
      const moving = movablePaths(outermostPaths(paths), dest);
      if (moving.length === 0) return;
      try {
        type Answer = {
          moved?: Array<{ from?: string; to?: string }>;
          failed?: Array<{ path: string; error?: string; message?: string }>;
        } | null;
        const movedOf = (a: Answer) =>
          (a?.moved ?? []).flatMap((m) => (m.from && m.to && m.from !== m.to ? [{ from: m.from, to: m.to }] : []));
        const answer = await moveAfterWrites(client, projectId, moving, async () => (await client.moveFiles(projectId, moving, dest)) as Answer, movedOf);
        const failed = (answer?.failed ?? []).map((f) => ({ path: f.path, message: String(f.error ?? f.message ?? '') }));
        for (const m of movedOf(answer)) onRenamed?.(m.from, m.to);
        setSelection({ selected: [], anchor: null });
        forget(moving);
        reload([dest, ...moving.map(parentOf)]);
        setError(failureText(failed, labels.lang));
      } catch (err) {
        setError(errorLabel(labels, err));
      }
    },
    [client, projectId, onRenamed, forget, reload, setError],
  );

  // The new entry shows at once: its folders open, it is selected, and a new file opens in its tab.
  const createEntry = async (kind: 'file' | 'dir', folder: string, text: string) => {
    const path = typedPath(folder, text);
    if (kind === 'dir') await client.createDir(projectId, path);
    else await client.createFile(projectId, path);
    reload([folder, parentOf(path)]);
    reveal(path);
    setSelection({ selected: [path], anchor: path });
    if (kind === 'file') onOpenFile(path);
  };

  const renameEntry = async (path: string, text: string) => {
    const name = typedName(text);
    type Answer = { from?: string; path?: string } | null;
    const fromOf = (a: Answer) => a?.from ?? path;
    const toOf = (a: Answer) => a?.path ?? joinPath(parentOf(path), name);
    const answer = await moveAfterWrites(
      client,
      projectId,
      [path],
      async () => (await client.renamePath(projectId, path, name)) as Answer,
      (a) => [{ from: fromOf(a), to: toOf(a) }],
    );
    const from = fromOf(answer);
    const to = toOf(answer);
    setSelection((s) => ({ selected: s.selected.map((p) => (p === from ? to : p)), anchor: s.anchor === from ? to : s.anchor }));
    forget([from]);
    reload([parentOf(path)]);
    if (from !== to) onRenamed?.(from, to);
  };

  const deleteEntries = async (paths: readonly string[]) => {
    try {
      const answer = (await client.deleteFiles(projectId, [...paths])) as { failed?: Array<{ path: string; error?: string; message?: string }> } | null;
      const failed = (answer?.failed ?? []).map((f) => ({ path: f.path, message: String(f.error ?? f.message ?? '') }));
      const gone = new Set(paths);
      setSelection((s) => {
        const selected = s.selected.filter((p) => !gone.has(p));
        return { selected, anchor: s.anchor !== null && gone.has(s.anchor) ? selected[selected.length - 1] ?? null : s.anchor };
      });
      setClip((c) => c.filter((p) => !gone.has(p)));
      forget(paths);
      reload(paths.map(parentOf));
      setError(failureText(failed, labels.lang));
    } catch (err) {
      setError(errorLabel(labels, err));
    }
  };

  const zip = async (paths: readonly string[]) => {
    try {
      const answer = (await client.zipDownload(projectId, [...paths])) as { name?: string; base64?: string } | null;
      if (!answer || typeof answer.base64 !== 'string') throw new Error(labels.fileLoadFailed);
      const name = typeof answer.name === 'string' && answer.name !== '' ? answer.name : (paths.length === 1 ? baseName(paths[0]!) : 'files') + '.zip';
      await saveBase64File(name, answer.base64, 'application/zip');
    } catch (err) {
      setError(errorLabel(labels, err));
    }
  };

  return { copying, copyInto, moveInto, createEntry, renameEntry, deleteEntries, zip };
}
