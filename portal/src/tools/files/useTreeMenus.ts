// The file tree's menus: the context menu of an entry or the body, and the head's menu. "Paste here" offers
// itself only with something to paste.

import { useEffect, useState, type RefObject } from 'react';
import { formatLabel, type ConsoleLabels } from '../../ui/labels';
import { clipboardMayPaste } from './clipboard';
import { baseName } from './names';
import type { TreeMenuItem } from './TreeMenu';
import { targetFolder, type Selection, type TreeEntry } from './treeModel';

export interface MenuState {
  x: number;
  y: number;
  path: string | null;
}

export interface TreeMenuHost {
  labels: ConsoleLabels;
  menu: MenuState | null;
  selection: Selection;
  listings: ReadonlyMap<string, readonly TreeEntry[]>;
  clip: string[];
  setClip: (clip: string[]) => void;
  copying: boolean;
  busy: boolean;
  queueTransfer: (work: () => Promise<void>) => void;
  pasteFromMenu: (folder: string) => Promise<void>;
  setCreating: (creating: { kind: 'file' | 'dir'; folder: string }) => void;
  setRenaming: (renaming: { path: string; name: string }) => void;
  setPendingDelete: (paths: string[]) => void;
  setSearching: (on: boolean) => void;
  zip: (paths: readonly string[]) => Promise<void>;
  refresh: () => void;
  fileInput: RefObject<HTMLInputElement>;
  folderInput: RefObject<HTMLInputElement>;
  /** The folder the file pickers upload into. */
  uploadTarget: { current: string };
}

export function useTreeMenus({ labels, menu, selection, listings, clip, setClip, copying, busy, queueTransfer, pasteFromMenu, setCreating, setRenaming, setPendingDelete, setSearching, zip, refresh, fileInput, folderInput, uploadTarget }: TreeMenuHost) {
  // Paste, in either menu, offers itself only with something to paste: the tree's own copy, or files on a
  // clipboard, which is looked at each time a menu opens.
  const [outsidePaste, setOutsidePaste] = useState(false);
  const [headOpen, setHeadOpen] = useState(false);
  const menuOpen = menu !== null || headOpen;
  useEffect(() => {
    setOutsidePaste(false);
    if (!menuOpen) return;
    let live = true;
    void clipboardMayPaste().then((may) => live && setOutsidePaste(may));
    return () => {
      live = false;
    };
  }, [menuOpen]);
  const nothingToPaste = clip.length === 0 && !outsidePaste;
  const menuTargets = menu?.path != null ? selection.selected : [];
  const menuFolder = menu ? (menu.path === null ? '' : targetFolder(listings, selection.selected)) : '';
  const menuItems: TreeMenuItem[] = menu
    ? [
        { id: 'newFile', label: labels.newFile, icon: 'filePlus', onClick: () => setCreating({ kind: 'file', folder: menuFolder }) },
        { id: 'newDir', label: labels.newDir, icon: 'folderPlus', onClick: () => setCreating({ kind: 'dir', folder: menuFolder }) },
        { id: 'copy', label: labels.ftCopy, icon: 'copy', disabled: menuTargets.length === 0, onClick: () => setClip([...menuTargets]) },
        {
          id: 'paste',
          label: copying ? labels.ftCopying : clip.length > 0 ? labels.ftPasteItems : labels.ftPasteHere,
          icon: 'paperclip',
          disabled: busy || nothingToPaste,
          onClick: () => queueTransfer(() => pasteFromMenu(menuFolder)),
        },
        {
          id: 'rename',
          label: labels.ftRename,
          icon: 'edit',
          disabled: menuTargets.length !== 1,
          onClick: () => setRenaming({ path: menuTargets[0]!, name: baseName(menuTargets[0]!) }),
        },
        { id: 'zip', label: labels.ftZipDownload, icon: 'archive', disabled: menuTargets.length === 0, onClick: () => void zip(menuTargets) },
        {
          id: 'delete',
          label: menuTargets.length > 1 ? formatLabel(labels.ftDeleteMany, { n: menuTargets.length }, labels.lang) : labels.ftDelete,
          icon: 'trash',
          danger: true,
          disabled: menuTargets.length === 0,
          onClick: () => setPendingDelete([...menuTargets]),
        },
      ]
    : [];

  const headTarget = () => targetFolder(listings, selection.selected);
  const pickFiles = (folder: string) => {
    uploadTarget.current = folder;
    fileInput.current?.click();
  };
  const pickFolder = (folder: string) => {
    uploadTarget.current = folder;
    folderInput.current?.click();
  };
  const headItems = [
    { label: clip.length > 0 ? labels.ftPasteItems : labels.ftPaste, icon: 'paperclip', disabled: busy || nothingToPaste, onClick: () => {
      const folder = headTarget();
      queueTransfer(() => pasteFromMenu(folder));
    } },
    { label: labels.ftUpload, icon: 'upload', disabled: busy, onClick: () => pickFiles(headTarget()) },
    { label: labels.ftUploadFolder, icon: 'folderPlus', disabled: busy, onClick: () => pickFolder(headTarget()) },
    { label: labels.refreshFiles, icon: 'refresh', onClick: refresh },
    { label: labels.newDir, icon: 'folderPlus', onClick: () => setCreating({ kind: 'dir', folder: headTarget() }) },
    { label: labels.newFile, icon: 'filePlus', onClick: () => setCreating({ kind: 'file', folder: headTarget() }) },
    { label: labels.searchFiles, icon: 'search', onClick: () => setSearching(true) },
  ];

  return { menuItems, headItems, headTarget, pickFiles, onHeadMenuOpen: setHeadOpen };
}
