// The file tree's drag and drop: entries dragged to another folder move there; files and folders dropped
// from outside are uploaded into the folder under the pointer (or the selection's folder on the body).

import { useState, type DragEvent } from 'react';
import { localFolderDrop } from '../../lib/desktop';
import { filesFromDataTransfer, INTERNAL_DRAG_TYPE } from './dom';
import { targetFolder, type Selection, type TreeEntry } from './treeModel';
import { planFromLocalPaths, walkDroppedEntries, type UploadPlan, type WalkEntry } from './uploadPlan';
import type { Transfer } from './useTreeTransfers';

export interface TreeDropHost {
  listings: ReadonlyMap<string, readonly TreeEntry[]>;
  selection: Selection;
  selectedSet: ReadonlySet<string>;
  moveInto: (paths: readonly string[], dest: string) => Promise<void>;
  pasteInto: (files: readonly File[], folder: string, opts: { overwrite?: boolean; mode: 'paste' | 'upload' }) => Promise<void>;
  uploadPlan: (raw: UploadPlan, folder: string, source: 'upload' | 'drop' | 'paste', overwrite?: boolean) => Promise<void>;
  queueTransfer: (work: () => Promise<void>) => void;
  runTransfer: (mode: Exclude<Transfer, null>, work: () => Promise<void>) => Promise<void>;
  setTransfer: (mode: Transfer) => void;
}

export function useTreeDragDrop({ listings, selection, selectedSet, moveInto, pasteInto, uploadPlan, queueTransfer, runTransfer, setTransfer }: TreeDropHost) {
  const [dropAt, setDropAt] = useState<{ dir: string; onBody: boolean } | null>(null);

  const onDragStart = (e: DragEvent, entry: TreeEntry) => {
    const paths = selectedSet.has(entry.path) ? selection.selected : [entry.path];
    e.dataTransfer.setData(INTERNAL_DRAG_TYPE, JSON.stringify(paths));
    e.dataTransfer.effectAllowed = 'move';
  };

  const accepts = (e: DragEvent) => {
    const types = Array.from(e.dataTransfer.types ?? []);
    return types.includes(INTERNAL_DRAG_TYPE) || types.includes('Files');
  };

  const onDragOver = (e: DragEvent, dir: string | null) => {
    if (!accepts(e)) return;
    e.preventDefault();
    e.stopPropagation();
    e.dataTransfer.dropEffect = Array.from(e.dataTransfer.types).includes(INTERNAL_DRAG_TYPE) ? 'move' : 'copy';
    const target = dir ?? targetFolder(listings, selection.selected);
    if (dropAt?.dir !== target || dropAt.onBody !== (dir === null)) setDropAt({ dir: target, onBody: dir === null });
  };

  const onDragLeave = (e: DragEvent) => {
    if (e.currentTarget.contains(e.relatedTarget as Node | null)) return;
    setDropAt(null);
  };

  const onDrop = (e: DragEvent, dir: string | null) => {
    if (!accepts(e)) return;
    e.preventDefault();
    e.stopPropagation();
    setDropAt(null);
    const folder = dir ?? targetFolder(listings, selection.selected);
    const internal = e.dataTransfer.getData(INTERNAL_DRAG_TYPE);
    if (internal) {
      let paths: unknown;
      try {
        paths = JSON.parse(internal);
      } catch {
        return;
      }
      if (Array.isArray(paths)) void moveInto(paths.filter((p): p is string => typeof p === 'string'), folder);
      return;
    }
    // Folders from the file manager in the desktop come as their paths, walked by the shell.
    const local = localFolderDrop(e.dataTransfer);
    if (local) {
      queueTransfer(() =>
        runTransfer('upload', async () => {
          const plan = await planFromLocalPaths(local);
          setTransfer(null);
          if (plan) await uploadPlan(plan, folder, 'drop');
        }),
      );
      return;
    }
    // The entries and files must be taken while the event lasts; the browser empties the transfer afterwards.
    // A drop during a running transfer waits for it.
    const entries: WalkEntry[] = [];
    for (const item of Array.from(e.dataTransfer.items ?? [])) {
      const entry = (item as DataTransferItem & { webkitGetAsEntry?: () => WalkEntry | null }).webkitGetAsEntry?.();
      if (entry) entries.push(entry);
    }
    if (entries.some((entry) => entry.isDirectory)) {
      queueTransfer(() =>
        runTransfer('upload', async () => {
          const plan = await walkDroppedEntries(entries);
          setTransfer(null);
          await uploadPlan(plan, folder, 'drop');
        }),
      );
    } else {
      const files = filesFromDataTransfer(e.dataTransfer);
      queueTransfer(() => pasteInto(files, folder, { mode: 'upload' }));
    }
  };

  return { dropAt, onDragStart, onDragOver, onDragLeave, onDrop };
}
