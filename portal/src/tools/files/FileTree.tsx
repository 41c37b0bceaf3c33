// The console's view of a project's workspace folder: lazy listings, selection, copy and paste, drag to
// move, menus, rename, new entries, delete, zip download and search; files and folders brought in by
// picker, drop or clipboard. Transfers run one at a time; every node error ends on the tree's error line.

import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import type { NodeClient } from '../../lib/node';
import { PromptDialog } from '../../ui/common';
import { formatLabel, useLabels } from '../../ui/labels';
import { DropdownMenu } from '../../ui/markdown';
import { ConfirmDialog, Icon } from '../../ui/widgets';
import { SearchDialog } from './SearchDialog';
import { TreeMenu } from './TreeMenu';
import { TREE_ROW_HEIGHT, TreeRowView, type RowHandlers } from './TreeRowView';
import { clickSelection, deleteNames, visibleRows, type Selection, type TreeEntry, type TreeRow } from './treeModel';
import { baseName } from './names';
import { pathError } from './treeErrors';
import { planFromFolderInput } from './uploadPlan';
import { useTreeClipboard, type TreeLive } from './useTreeClipboard';
import { useTreeDragDrop } from './useTreeDragDrop';
import { useTreeEntryActions } from './useTreeEntryActions';
import { useTreeListings } from './useTreeListings';
import { useTreeMenus, type MenuState } from './useTreeMenus';
import { useTreeKeys } from './useTreeKeys';
import { useTreeTransfers } from './useTreeTransfers';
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

function FileTreeImpl({ client, projectId, selectedPath = null, onOpenFile, onRenamed, pasteFiles = true }: FileTreeProps) {
  const labels = useLabels();
  const tree = useTreeListings(client, projectId);
  const { listings, loading, expanded, error, setError, toggle, reload, forget, reveal, reset } = tree;
  const [selection, setSelection] = useState<Selection>({ selected: [], anchor: null });
  const [clip, setClip] = useState<string[]>([]);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [pendingDelete, setPendingDelete] = useState<string[] | null>(null);
  const [renaming, setRenaming] = useState<{ path: string; name: string } | null>(null);
  const [creating, setCreating] = useState<{ kind: 'file' | 'dir'; folder: string } | null>(null);
  const [searching, setSearching] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);
  const folderInput = useRef<HTMLInputElement>(null);
  const uploadTarget = useRef('');
  // What the page's key and paste handlers read, without re-registering on every change (set below).
  const live = useRef({} as TreeLive);

  // A Windows node cannot take some names that other systems can; the tree refuses those up front.
  const windowsNode = client.descriptor?.platform === 'windows';
  const { transfer, setTransfer, progress, question, answer, queueTransfer, runTransfer, pasteInto, uploadPlan } = useTreeTransfers({
    client,
    projectId,
    labels,
    reload,
    setError,
    windowsNode,
  });
  const { copying, copyInto, moveInto, createEntry, renameEntry, deleteEntries, zip } = useTreeEntryActions({
    client,
    projectId,
    labels,
    live,
    reload,
    forget,
    reveal,
    setError,
    setSelection,
    setClip,
    onOpenFile,
    onRenamed,
  });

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

  live.current = { selection, clip, busy, dialogOpen, listings, pasteFiles };

  const refresh = () => {
    setSelection({ selected: [], anchor: null });
    reset();
  };

  const { pasteFromMenu } = useTreeClipboard({ labels, live, clip, setClip, setRenaming, setError, copyInto, pasteInto, uploadPlan, queueTransfer });

  // ---- clicks, keys, menus, drags ----
  const pick = (entry: TreeEntry, mods: { shift?: boolean; ctrl?: boolean }) => {
    const { selection: next, plain } = clickSelection(selection, entry.path, mods, order);
    setSelection(next);
    if (!plain) return;
    if (entry.type === 'dir') toggle(entry.path);
    else onOpenFile(entry.path);
  };
  const onRowClick = (e: MouseEvent, entry: TreeEntry) => {
    keys.pointTo(entry.path);
    pick(entry, { shift: e.shiftKey, ctrl: e.ctrlKey || e.metaKey });
  };

  const onRowMenu = (e: MouseEvent, entry: TreeEntry) => {
    e.preventDefault();
    e.stopPropagation();
    keys.pointTo(entry.path);
    if (!selectedSet.has(entry.path)) setSelection({ selected: [entry.path], anchor: entry.path });
    setMenu({ x: e.clientX, y: e.clientY, path: entry.path });
  };

  const onBodyMenu = (e: MouseEvent) => {
    e.preventDefault();
    setMenu({ x: e.clientX, y: e.clientY, path: null });
  };

  const { dropAt, onDragStart, onDragOver, onDragLeave, onDrop } = useTreeDragDrop({
    listings,
    selection,
    selectedSet,
    moveInto,
    pasteInto,
    uploadPlan,
    queueTransfer,
    runTransfer,
    setTransfer,
  });

  const scroller = useRef<HTMLDivElement>(null);
  const keys = useTreeKeys({
    rows,
    expanded,
    selection,
    setSelection,
    selectedPath,
    rowHeight: TREE_ROW_HEIGHT,
    scroller,
    toggle,
    activate: (entry) => pick(entry, {}),
    rename: (path) => setRenaming({ path, name: baseName(path) }),
    remove: setPendingDelete,
    openMenu: (path, x, y) => setMenu({ x, y, path }),
  });

  // ---- rows drawn near the view only ----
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
        id={keys.rowId(index)}
        focused={index === keys.focusIndex}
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
  const { menuItems, headItems, pickFiles, onHeadMenuOpen } = useTreeMenus({
    labels,
    menu,
    selection,
    listings,
    clip,
    setClip,
    copying,
    busy,
    queueTransfer,
    pasteFromMenu,
    setCreating,
    setRenaming,
    setPendingDelete,
    setSearching,
    zip,
    refresh,
    fileInput,
    folderInput,
    uploadTarget,
  });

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
          <DropdownMenu items={headItems} title={labels.menuLabel} triggerClassName="ft-head-menu" onOpenChange={onHeadMenuOpen} />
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
        role={rootEmpty ? undefined : 'tree'}
        aria-label={rootEmpty ? undefined : labels.filesTitle}
        tabIndex={rootEmpty ? undefined : 0}
        aria-multiselectable={rootEmpty ? undefined : true}
        aria-activedescendant={keys.focusIndex >= first && keys.focusIndex < last ? keys.rowId(keys.focusIndex) : undefined}
        data-keys={keys.keyed || undefined}
        onKeyDown={keys.onKeyDown}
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
          key={question.id}
          title={question.title}
          message={question.message}
          confirmText={question.confirm}
          danger
          onConfirm={() => answer(true)}
          onClose={() => answer(false)}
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

