// The file tree's clipboard: the menu's paste (the tree's own copy, else the browser's clipboard, else the
// desktop's), and the page's keys and paste events (copy, paste, Enter to rename).

import { useEffect, type Dispatch, type MutableRefObject, type SetStateAction } from 'react';
import type { ConsoleLabels } from '../../ui/labels';
import { filesFromDataTransfer, hasDroppedFiles, insideDialog, isEditableTarget } from './dom';
import { readBrowserClipboardFiles } from './clipboard';
import { baseName } from './names';
import { targetFolder, type Selection, type TreeEntry } from './treeModel';
import { readDesktopClipboardFiles, type UploadPlan } from './uploadPlan';

/** What the page's handlers read, without registering again on every change. */
export interface TreeLive {
  selection: Selection;
  clip: string[];
  busy: boolean;
  dialogOpen: boolean;
  listings: ReadonlyMap<string, readonly TreeEntry[]>;
  pasteFiles: boolean;
}

export interface TreeClipboardHost {
  labels: ConsoleLabels;
  live: MutableRefObject<TreeLive>;
  clip: string[];
  setClip: Dispatch<SetStateAction<string[]>>;
  setRenaming: (renaming: { path: string; name: string }) => void;
  setError: (text: string) => void;
  copyInto: (paths: readonly string[], folder: string) => Promise<void>;
  pasteInto: (files: readonly File[], folder: string, opts: { overwrite?: boolean; mode: 'paste' | 'upload' }) => Promise<void>;
  uploadPlan: (raw: UploadPlan, folder: string, source: 'upload' | 'drop' | 'paste', overwrite?: boolean) => Promise<void>;
  queueTransfer: (work: () => Promise<void>) => void;
}

export function useTreeClipboard({ labels, live, clip, setClip, setRenaming, setError, copyInto, pasteInto, uploadPlan, queueTransfer }: TreeClipboardHost) {
  /** The menu's paste: the tree's own clipboard, else the browser's, else the desktop's. */
  const pasteFromMenu = async (folder: string) => {
    if (clip.length > 0) return copyInto(clip, folder);
    const files = await readBrowserClipboardFiles();
    if (files.length > 0) return pasteInto(files, folder, { mode: 'paste' });
    const plan = await readDesktopClipboardFiles().catch(() => null);
    if (plan) return uploadPlan(plan, folder, 'paste');
    setError(labels.ftPasteReadFailed);
  };

  // ---- the page's keys and paste events ----
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const now = live.current;
      if (e.defaultPrevented || isEditableTarget(e.target) || insideDialog(e.target)) return;
      const mod = e.ctrlKey || e.metaKey;
      if (mod && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'c') {
        if (now.selection.selected.length > 0) setClip([...now.selection.selected]);
      } else if (mod && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'v') {
        if (now.clip.length === 0) return; // the page's paste event takes it
        e.preventDefault();
        if (!now.busy) void copyInto(now.clip, targetFolder(now.listings, now.selection.selected));
      } else if (e.key === 'Enter' && !mod && !e.altKey && !e.shiftKey && !now.dialogOpen && now.selection.selected.length === 1) {
        if (e.target instanceof Element && e.target.closest('button, a')) return;
        const path = now.selection.selected[0]!;
        e.preventDefault();
        setRenaming({ path, name: baseName(path) });
      }
    };
    const onPaste = (e: ClipboardEvent) => {
      const now = live.current;
      if (!now.pasteFiles || now.selection.selected.length === 0) return;
      if (e.defaultPrevented || isEditableTarget(e.target) || insideDialog(e.target)) return;
      const folder = targetFolder(now.listings, now.selection.selected);
      const files = filesFromDataTransfer(e.clipboardData);
      if (files.length > 0) {
        e.preventDefault();
        queueTransfer(() => pasteInto(files, folder, { mode: 'paste' }));
        return;
      }
      if (!hasDroppedFiles(e.clipboardData)) return;
      e.preventDefault();
      // Read now: the clipboard may hold something else once a running transfer is done.
      const reading = readDesktopClipboardFiles().catch(() => null);
      queueTransfer(async () => {
        const plan = await reading;
        return plan ? uploadPlan(plan, folder, 'paste') : setError(labels.ftPasteFolderUnsupported);
      });
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('paste', onPaste, true);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('paste', onPaste, true);
    };
  }, [copyInto, pasteInto, uploadPlan, queueTransfer, setError, labels]);

  return { pasteFromMenu };
}
