// The console's view of a project's workspace folder: lazy listings, selection, copy and paste, drag to
// move, menus, rename, new entries, delete, zip download and search; files and folders brought in by
// picker, drop or clipboard. Transfers run one at a time; every node error ends on the tree's error line.

import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type MouseEvent } from 'react';
import { saveBase64File } from '../../lib/desktop/download';
import { moveAfterWrites, type NodeClient } from '../../lib/node';
import { punctuation } from '../../i18n';
import { PromptDialog } from '../../ui/common';
import { formatLabel, useLabels, type ConsoleLabels } from '../../ui/labels';
import { DropdownMenu } from '../../ui/markdown';
import { ConfirmDialog, Icon } from '../../ui/widgets';
import { filesFromDataTransfer, hasDroppedFiles, insideDialog, INTERNAL_DRAG_TYPE, isEditableTarget } from './dom';
import { clipboardMayPaste, readBrowserClipboardFiles } from './clipboard';
import { BadPathError, baseName, isRefusedName, joinPath, parentOf, pastedFileName, typedName, typedPath } from './names';
import { SearchDialog } from './SearchDialog';
import { TreeMenu, type TreeMenuItem } from './TreeMenu';
import { TREE_ROW_HEIGHT, TreeRowView, type RowHandlers } from './TreeRowView';
import {
  clickSelection,
  copyDestination,
  deleteNames,
  failureText,
  movablePaths,
  outermostPaths,
  targetFolder,
  visibleRows,
  type Selection,
  type TreeEntry,
  type TreeRow,
} from './treeModel';
import {
  MAX_PLAN_FILES,
  MAX_UPLOAD_BYTES,
  planFromFolderInput,
  readDesktopClipboardFiles,
  readFileBase64,
  checkPlanNames,
  uploadFilePlan,
  uploadRoots,
  walkDroppedEntries,
  type UploadPlan,
  type UploadProgress,
  type WalkEntry,
} from './uploadPlan';
import { useTreeListings } from './useTreeListings';
import './fileTree.css';

export interface FileTreeProps {
  client: NodeClient;
  projectId: string;
  /** The file open in the active tab. */
  selectedPath?: string | null;
  onOpenFile: (path: string, line?: number) => void;
  onRenamed?: (from: string, to: string) => void;
  /** Take part in the page's paste events (default true). */
  pasteFiles?: boolean;
}

// Rows are drawn only near the view, so a folder of thousands stays cheap.
const OVERSCAN = 12;
const FALLBACK_VIEW_HEIGHT = 720;
const PROGRESS_EVERY_MS = 100;

type Transfer = 'paste' | 'upload' | null;
interface MenuState {
  x: number;
  y: number;
  path: string | null;
}
interface Question {
  title: string;
  message: string;
  confirm: string;
  /** The transfer to run on confirmation (after any other transfer). */
  run: () => Promise<void>;
}

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

function pathError(labels: ConsoleLabels, err: unknown): string {
  return err instanceof BadPathError ? labels.ftBadPath : messageOf(err);
}

function FileTreeImpl({ client, projectId, selectedPath = null, onOpenFile, onRenamed, pasteFiles = true }: FileTreeProps) {
  const labels = useLabels();
  const tree = useTreeListings(client, projectId);
  const { listings, loading, expanded, error, setError, toggle, reload, forget, reveal, reset } = tree;
  const [selection, setSelection] = useState<Selection>({ selected: [], anchor: null });
  const [clip, setClip] = useState<string[]>([]);
  const [copying, setCopying] = useState(false);
  const [transfer, setTransfer] = useState<Transfer>(null);
  const [progress, setProgressState] = useState<UploadProgress | null>(null);
  // A transfer of hundreds of small files would redraw the tree for each one; a few times a second is enough.
  const progressShownAt = useRef(0);
  const setProgress = useCallback((next: UploadProgress | null) => {
    const now = Date.now();
    if (next !== null && next.done < next.total && now - progressShownAt.current < PROGRESS_EVERY_MS) return;
    progressShownAt.current = now;
    setProgressState(next);
  }, []);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [pendingDelete, setPendingDelete] = useState<string[] | null>(null);
  const [renaming, setRenaming] = useState<{ path: string; name: string } | null>(null);
  const [creating, setCreating] = useState<{ kind: 'file' | 'dir'; folder: string } | null>(null);
  const [question, setQuestion] = useState<Question | null>(null);
  const [dropAt, setDropAt] = useState<{ dir: string; onBody: boolean } | null>(null);
  const [searching, setSearching] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);
  const folderInput = useRef<HTMLInputElement>(null);
  const uploadTarget = useRef('');

  // A new client or project drops the selection with the listings.
  useEffect(() => {
    setSelection({ selected: [], anchor: null });
  }, [client, projectId]);

  // The file open in front is shown: its folders are expanded.
  useEffect(() => {
    if (selectedPath) reveal(selectedPath);
  }, [selectedPath, reveal]);

  const rows = useMemo(() => visibleRows(listings, expanded, loading), [listings, expanded, loading]);
  const order = useMemo(() => rows.flatMap((r) => (r.kind === 'entry' ? [r.entry.path] : [])), [rows]);
  const selectedSet = useMemo(() => new Set(selection.selected), [selection.selected]);
  const busy = transfer !== null || copying;
  const dialogOpen = pendingDelete !== null || renaming !== null || creating !== null || question !== null || searching;

  // What the page's key and paste handlers read, without re-registering on every change.
  const live = useRef({ selection, clip, busy, dialogOpen, listings, pasteFiles });
  live.current = { selection, clip, busy, dialogOpen, listings, pasteFiles };

  // A Windows node cannot take some names that other systems can; the tree refuses those up front.
  const windowsNode = client.descriptor?.platform === 'windows';

  // Transfers run one after another: one asked for while another runs (a drop or a paste during an upload)
  // waits for it, and the tree says so; nothing dropped or pasted is lost.
  const line = useRef<Promise<void>>(Promise.resolve());
  const inLine = useRef(0);
  const queueTransfer = useCallback(
    (work: () => Promise<void>) => {
      if (inLine.current > 0) setError(labels.ftTransferQueued);
      inLine.current++;
      line.current = line.current
        .then(work)
        .catch((err: unknown) => setError(messageOf(err)))
        .finally(() => {
          inLine.current--;
        });
    },
    [labels.ftTransferQueued, setError],
  );

  const runTransfer = useCallback(async (mode: Exclude<Transfer, null>, work: () => Promise<void>) => {
    setTransfer(mode);
    setProgress(null);
    try {
      await work();
    } finally {
      setTransfer(null);
      setProgress(null);
    }
  }, []);

  /**
   * Names in `folder` that clash with `names` (as the node lists it now), compared without regard to case:
   * on a case-insensitive file system "my docs" would land in "My Docs".
   */
  const clashes = useCallback(
    async (folder: string, names: readonly string[]) => {
      const answer = (await client.listFiles(projectId, folder)) as { entries?: Array<{ name?: unknown }> } | null;
      const present = new Set((answer?.entries ?? []).map((e) => String(e.name ?? '').toLowerCase()));
      return names.filter((n) => present.has(n.toLowerCase()));
    },
    [client, projectId],
  );

  // ---- files pasted, picked or dropped (no folders) ----
  const pasteInto = useCallback(
    async (files: readonly File[], folder: string, opts: { overwrite?: boolean; mode: 'paste' | 'upload' }): Promise<void> => {
      if (files.length === 0) return setError(labels.ftPasteNoFiles);
      await runTransfer(opts.mode, async () => {
        const all = files.map((file) => ({ file, name: pastedFileName(file) }));
        const refusedNames = all.filter((n) => isRefusedName(n.name, windowsNode)).map((n) => n.name);
        const named = all.filter((n) => !isRefusedName(n.name, windowsNode));
        const refusedText = refusedNames.length > 0 ? formatLabel(labels.ftNamesRefused, { names: refusedNames.join(punctuation(labels.lang).list) }) : '';
        if (named.length === 0) return setError(refusedText);
        if (!opts.overwrite) {
          let taken: string[];
          try {
            taken = await clashes(folder, named.map((n) => n.name));
          } catch (err) {
            return setError(messageOf(err));
          }
          if (taken.length > 0) {
            setQuestion({
              title: labels.ftPaste,
              message: formatLabel(labels.ftPasteConflict, { names: taken.join(punctuation(labels.lang).list) }),
              confirm: labels.ftPasteOverwrite,
              run: () => pasteInto(files, folder, { ...opts, overwrite: true }),
            });
            return;
          }
        }
        const messages: string[] = refusedText ? [refusedText] : [];
        let done = 0;
        for (const { file, name } of named) {
          if (file.size > MAX_UPLOAD_BYTES) {
            messages.push(punctuation(labels.lang).labelled(name, labels.ftPasteTooLarge));
          } else {
            try {
              const target = typedPath(folder, name);
              await client.writeFileBase64(projectId, target, await readFileBase64(file));
            } catch (err) {
              messages.push(punctuation(labels.lang).labelled(name, pathError(labels, err)));
            }
          }
          setProgress({ done: ++done, total: named.length });
        }
        reload([folder]);
        setError(messages.join(punctuation(labels.lang).clauses));
      });
    },
    [client, projectId, labels, clashes, reload, runTransfer, setError, windowsNode],
  );

  // ---- upload plans (dropped or picked folders, the desktop clipboard) ----
  const uploadPlan = useCallback(
    async (raw: UploadPlan, folder: string, source: 'upload' | 'drop' | 'paste', overwrite = false): Promise<void> => {
      // Names are kept as they are; only those the node cannot take are left out, and said.
      const { plan, refusedNames } = checkPlanNames(raw, windowsNode);
      const refusedText = refusedNames.length > 0 ? formatLabel(labels.ftNamesRefused, { names: refusedNames.join(punctuation(labels.lang).list) }) : '';
      if (plan.files.length === 0 && plan.emptyDirs.length === 0) return setError(refusedText || labels.ftPasteNoFiles);
      await runTransfer(source === 'paste' ? 'paste' : 'upload', async () => {
        if (!overwrite) {
          let taken: string[];
          try {
            taken = await clashes(folder, uploadRoots(plan));
          } catch (err) {
            return setError(messageOf(err));
          }
          if (taken.length > 0) {
            setQuestion({
              title: source === 'paste' ? labels.ftPaste : labels.ftUpload,
              message: formatLabel(labels.ftPasteConflict, { names: taken.join(punctuation(labels.lang).list) }),
              confirm: labels.ftPasteOverwrite,
              run: () => uploadPlan(raw, folder, source, true),
            });
            return;
          }
        }
        const result = await uploadFilePlan(client, projectId, plan, folder, MAX_UPLOAD_BYTES, setProgress);
        const messages = [
          ...(refusedText ? [refusedText] : []),
          ...result.tooLarge.map((p) => punctuation(labels.lang).labelled(p, labels.ftPasteTooLarge)),
          ...result.failed.map((f) => punctuation(labels.lang).labelled(f.path, f.message)),
        ];
        if (result.skipped > 0) messages.push(formatLabel(labels.ftDropLimit, { n: result.skipped, max: MAX_PLAN_FILES }, labels.lang));
        reload([folder]);
        setError(messages.join(punctuation(labels.lang).clauses));
      });
    },
    [client, projectId, labels, clashes, reload, runTransfer, setError, windowsNode],
  );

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
        setError(messageOf(err));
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
        setError(messageOf(err));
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
      setError(messageOf(err));
    }
  };

  const zip = async (paths: readonly string[]) => {
    try {
      const answer = (await client.zipDownload(projectId, [...paths])) as { name?: string; base64?: string } | null;
      if (!answer || typeof answer.base64 !== 'string') throw new Error(labels.fileLoadFailed);
      const name = typeof answer.name === 'string' && answer.name !== '' ? answer.name : (paths.length === 1 ? baseName(paths[0]!) : 'files') + '.zip';
      await saveBase64File(name, answer.base64, 'application/zip');
    } catch (err) {
      setError(messageOf(err));
    }
  };

  /** The menu's paste: the tree's own clipboard, else the browser's, else the desktop's. */
  const pasteFromMenu = async (folder: string) => {
    if (clip.length > 0) return copyInto(clip, folder);
    const files = await readBrowserClipboardFiles();
    if (files.length > 0) return pasteInto(files, folder, { mode: 'paste' });
    const plan = await readDesktopClipboardFiles().catch(() => null);
    if (plan) return uploadPlan(plan, folder, 'paste');
    setError(labels.ftPasteReadFailed);
  };

  const refresh = () => {
    setSelection({ selected: [], anchor: null });
    reset();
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

  // ---- clicks, menus, drags ----
  const onRowClick = (e: MouseEvent, entry: TreeEntry) => {
    const { selection: next, plain } = clickSelection(selection, entry.path, { shift: e.shiftKey, ctrl: e.ctrlKey || e.metaKey }, order);
    setSelection(next);
    if (!plain) return;
    if (entry.type === 'dir') toggle(entry.path);
    else onOpenFile(entry.path);
  };

  const onRowMenu = (e: MouseEvent, entry: TreeEntry) => {
    e.preventDefault();
    e.stopPropagation();
    if (!selectedSet.has(entry.path)) setSelection({ selected: [entry.path], anchor: entry.path });
    setMenu({ x: e.clientX, y: e.clientY, path: entry.path });
  };

  const onBodyMenu = (e: MouseEvent) => {
    e.preventDefault();
    setMenu({ x: e.clientX, y: e.clientY, path: null });
  };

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

  // ---- rows drawn near the view only ----
  const scroller = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: FALLBACK_VIEW_HEIGHT });
  useLayoutEffect(() => {
    const box = scroller.current;
    if (!box) return;
    const measure = () => setView({ top: box.scrollTop, height: box.clientHeight || FALLBACK_VIEW_HEIGHT });
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(box);
    return () => observer.disconnect();
  }, []);
  const first = Math.max(0, Math.floor(view.top / TREE_ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(rows.length, Math.ceil((view.top + view.height) / TREE_ROW_HEIGHT) + OVERSCAN);

  // The rows get one handler object for the tree's life; it calls the current closures.
  const latest = useRef<RowHandlers | null>(null);
  latest.current = {
    click: onRowClick,
    menu: onRowMenu,
    dragStart: onDragStart,
    dragOver: (e, dir) => onDragOver(e, dir),
    dragLeave: onDragLeave,
    drop: (e, dir) => onDrop(e, dir),
  };
  const handlers = useMemo<RowHandlers>(
    () => ({
      click: (e, entry) => latest.current!.click(e, entry),
      menu: (e, entry) => latest.current!.menu(e, entry),
      dragStart: (e, entry) => latest.current!.dragStart(e, entry),
      dragOver: (e, dir) => latest.current!.dragOver(e, dir),
      dragLeave: (e) => latest.current!.dragLeave(e),
      drop: (e, dir) => latest.current!.drop(e, dir),
    }),
    [],
  );
  const rowKey = (row: TreeRow) => (row.kind === 'entry' ? row.entry.path : row.kind + ':' + row.dir);
  const renderRow = (row: TreeRow, index: number) => {
    const path = row.kind === 'entry' ? row.entry.path : null;
    const isDir = row.kind === 'entry' && row.entry.type === 'dir';
    return (
      <TreeRowView
        key={rowKey(row)}
        row={row}
        index={index}
        selected={path !== null && selectedSet.has(path)}
        current={path !== null && path === selectedPath}
        expanded={isDir && expanded.has(path!)}
        dropTarget={isDir && dropAt !== null && !dropAt.onBody && dropAt.dir === path}
        emptyText={labels.dirEmpty}
        handlers={handlers}
      />
    );
  };

  // ---- menus ----
  // "Paste here" offers itself only with something to paste: the tree's own copy, or files on a clipboard.
  const [outsidePaste, setOutsidePaste] = useState(false);
  const menuOpen = menu !== null;
  useEffect(() => {
    setOutsidePaste(false);
    if (!menuOpen) return;
    let live = true;
    void clipboardMayPaste().then((may) => live && setOutsidePaste(may));
    return () => {
      live = false;
    };
  }, [menuOpen]);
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
          disabled: busy || (clip.length === 0 && !outsidePaste),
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
    { label: clip.length > 0 ? labels.ftPasteItems : labels.ftPaste, icon: 'paperclip', disabled: busy, onClick: () => {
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

  const root = listings.get('');
  const rootEmpty = root !== undefined && root.length === 0;
  const transferLabel = transfer === 'paste' ? labels.ftPasting : transfer === 'upload' ? labels.ftUploading : copying ? labels.ftCopying : '';

  return (
    <div className="ft-tree" data-testid="file-tree" data-busy={busy || undefined}>
      <div className="ft-head">
        <span className="ft-title">{labels.filesTitle}</span>
        {selection.selected.length > 1 && <span className="ft-count">{formatLabel(labels.ftSelected, { n: selection.selected.length })}</span>}
        <span className="ft-head-actions">
          <button type="button" className="cq-btn cq-ghost cq-small" title={labels.searchFiles} aria-label={labels.searchFiles} data-action="search" onClick={() => setSearching(true)}>
            <Icon name="search" size={14} />
          </button>
          <button type="button" className="cq-btn cq-ghost cq-small" title={labels.refreshFiles} aria-label={labels.refreshFiles} data-action="refresh" onClick={refresh}>
            <Icon name="refresh" size={14} />
          </button>
          <DropdownMenu items={headItems} title={labels.menuLabel} triggerClassName="ft-head-menu" />
        </span>
      </div>
      {transferLabel && (
        <div className="ft-progress" role="status" data-testid="file-tree-progress">
          <span>{transferLabel}</span>
          {progress && progress.total > 0 && (
            <>
              <span className="ft-progress-count">
                {progress.done} / {progress.total}
              </span>
              <span className="ft-progress-bar">
                <span style={{ width: `${Math.round((100 * progress.done) / progress.total)}%` }} />
              </span>
            </>
          )}
        </div>
      )}
      {error && (
        <div className="ft-error" role="alert">
          {error}
        </div>
      )}
      <div
        ref={scroller}
        className={'ft-body' + (dropAt?.onBody ? ' ft-drop' : '')}
        role="tree"
        tabIndex={0}
        aria-multiselectable
        onScroll={(e) => setView({ top: e.currentTarget.scrollTop, height: e.currentTarget.clientHeight || FALLBACK_VIEW_HEIGHT })}
        onContextMenu={onBodyMenu}
        onDragOver={(e) => onDragOver(e, null)}
        onDragLeave={onDragLeave}
        onDrop={(e) => onDrop(e, null)}
      >
        {rootEmpty ? (
          <div className="ft-empty">
            <Icon name="folderOpen" size={28} />
            <div className="ft-empty-title">{labels.ftEmptyTitle}</div>
            <div className="cq-muted">{labels.ftEmptyHint}</div>
            <div className="ft-empty-actions">
              <button type="button" className="cq-btn cq-small" onClick={() => setCreating({ kind: 'file', folder: '' })}>
                {labels.newFile}
              </button>
              <button type="button" className="cq-btn cq-small cq-primary" disabled={busy} onClick={() => pickFiles('')}>
                {labels.ftUpload}
              </button>
            </div>
          </div>
        ) : root === undefined && loading.has('') ? (
          <div className="ft-hint-row ft-static">…</div>
        ) : (
          <div className="ft-rows" style={{ height: rows.length * TREE_ROW_HEIGHT }}>
            {rows.slice(first, last).map((row, i) => renderRow(row, first + i))}
          </div>
        )}
      </div>
      <input
        ref={fileInput}
        type="file"
        multiple
        hidden
        data-testid="file-tree-upload"
        onChange={(e) => {
          const files = Array.from(e.target.files ?? []);
          e.target.value = '';
          const folder = uploadTarget.current;
          queueTransfer(() => pasteInto(files, folder, { mode: 'upload' }));
        }}
      />
      <input
        ref={folderInput}
        type="file"
        multiple
        hidden
        data-testid="file-tree-upload-folder"
        {...({ webkitdirectory: '', directory: '' } as Record<string, string>)}
        onChange={(e) => {
          const files = Array.from(e.target.files ?? []);
          e.target.value = '';
          const plan = planFromFolderInput(files);
          const folder = uploadTarget.current;
          if (!plan) setError(labels.ftPasteNoFiles);
          else queueTransfer(() => uploadPlan(plan, folder, 'upload'));
        }}
      />
      {menu && <TreeMenu x={menu.x} y={menu.y} items={menuItems} onClose={() => setMenu(null)} />}
      {creating && (
        <PromptDialog
          title={creating.kind === 'dir' ? labels.newDir : labels.newFile}
          label={labels.filePath}
          icon={creating.kind === 'dir' ? 'folderPlus' : 'filePlus'}
          placeholder={creating.folder === '' ? 'src/example.ts' : creating.folder + '/example.ts'}
          onConfirm={(text) => createEntry(creating.kind, creating.folder, text).catch((err) => Promise.reject(new Error(pathError(labels, err))))}
          onClose={() => setCreating(null)}
        />
      )}
      {renaming && (
        <PromptDialog
          title={labels.ftRename}
          label={labels.ftRenameLabel}
          defaultValue={renaming.name}
          onConfirm={(text) => renameEntry(renaming.path, text).catch((err) => Promise.reject(new Error(pathError(labels, err))))}
          onClose={() => setRenaming(null)}
        />
      )}
      {pendingDelete && (
        <ConfirmDialog
          title={labels.ftDelete}
          message={formatLabel(labels.ftDeleteConfirm, { names: deleteNames(pendingDelete, labels) })}
          confirmText={labels.ftDelete}
          danger
          onConfirm={() => {
            const paths = pendingDelete;
            setPendingDelete(null);
            void deleteEntries(paths);
          }}
          onClose={() => setPendingDelete(null)}
        />
      )}
      {question && (
        <ConfirmDialog
          title={question.title}
          message={question.message}
          confirmText={question.confirm}
          danger
          onConfirm={() => {
            setQuestion(null);
            queueTransfer(question.run);
          }}
          onClose={() => setQuestion(null)}
        />
      )}
      {searching && (
        <SearchDialog
          client={client}
          projectId={projectId}
          onOpenFile={(path, line) => {
            reveal(path);
            onOpenFile(path, line);
          }}
          onRevealFolder={(path) => reveal(path, true)}
          onClose={() => setSearching(false)}
        />
      )}
    </div>
  );
}

/** The workspace file tree of one project. */
export const FileTree = memo(FileTreeImpl);

