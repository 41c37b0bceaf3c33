// Files dragged in from the operating system's file manager, in the desktop shell. Its web engine gives a
// page the drag's types but none of its files, so the shell tells the page which local files the drag
// carries ("vy://file-drag") and this module turns the engine's drag events into the ones a browser fires:
// the same events at the same targets, with a data transfer that carries "Files" while the drag hovers and,
// on the drop, the files themselves, read through the paste bridge. The shell also says when the drag has
// left the window undropped (an empty list), which the engine's own events cannot tell. The app's drop
// targets work as they do in a browser; a target that takes folders asks `localFolderDrop` for the paths.

import { decodeBase64 } from '../gateway/base64';
import { listenShellEvent } from './bridge';
import { readLocalFile, scanLocalPaths } from './pasteBridge';

/** One item of the drag, as the shell found it on disk. */
export interface LocalDragItem {
  path: string;
  size: number;
  folder: boolean;
}

/** The largest file the paste bridge reads (10 MiB); a larger one comes as its name and size only. */
export const LOCAL_READ_LIMIT = 10 * 1024 * 1024;

export const FILE_DRAG_EVENT = 'vy://file-drag';

/** What this module needs of the shell, replaceable in tests. */
export interface LocalDropHost {
  listen(handler: (payload: unknown) => void): () => void;
  scan(paths: readonly string[]): Promise<{ files: Array<{ path: string; abs: string }> }>;
  read(abs: string): Promise<string>;
}

const shellHost: LocalDropHost = {
  listen: (handler) => listenShellEvent(FILE_DRAG_EVENT, handler),
  scan: (paths) => scanLocalPaths(paths),
  read: (abs) => readLocalFile(abs),
};

export function parseDragItems(payload: unknown): LocalDragItem[] {
  const files = (payload as { files?: unknown } | null)?.files;
  if (!Array.isArray(files)) return [];
  return files.flatMap((f) => {
    if (!f || typeof f.path !== 'string' || f.path === '') return [];
    const size = Number(f.size);
    return [{ path: f.path, size: Number.isFinite(size) && size >= 0 ? size : 0, folder: f.folder === true }];
  });
}

const baseName = (path: string) => path.replace(/[/\\]+$/, '').split(/[/\\]/).pop() ?? path;

// The dropped paths of a drop that holds folders, by its data transfer.
const folderDrops = new WeakMap<object, readonly string[]>();

/**
 * The local paths of a drop from the file manager that holds at least one folder, or null: a target that
 * takes folders uploads them from there (the files of the data transfer are only the top-level files).
 */
export function localFolderDrop(transfer: DataTransfer | null | undefined): readonly string[] | null {
  return (transfer && folderDrops.get(transfer)) ?? null;
}

interface StandIn {
  types: string[];
  files: File[];
  items: Array<{ kind: 'file'; type: string; getAsFile(): File | null }>;
  dropEffect: DataTransfer['dropEffect'];
  effectAllowed: DataTransfer['effectAllowed'];
  getData(type: string): string;
  setData(type: string, value: string): void;
  clearData(type?: string): void;
  setDragImage(image: Element, x: number, y: number): void;
}

// A data transfer as a browser shows it: while hovering, "Files" with one item per dragged item and no file
// yet; on the drop, the files.
function standIn(count: number, files: File[]): StandIn {
  const items =
    files.length > 0
      ? files.map((f) => ({ kind: 'file' as const, type: f.type, getAsFile: () => f }))
      : Array.from({ length: count }, () => ({ kind: 'file' as const, type: '', getAsFile: () => null }));
  return {
    types: ['Files'],
    files,
    items,
    dropEffect: 'none',
    effectAllowed: 'all',
    getData: () => '',
    setData: () => {},
    clearData: () => {},
    setDragImage: () => {},
  };
}

// A file too large for the bridge: its name and size, no content. Every taker checks the size before it
// reads, and says the file is too large, as it does for a browser's file.
function sizeOnly(item: LocalDragItem): File {
  const file = new File([], baseName(item.path));
  Object.defineProperty(file, 'size', { value: item.size });
  return file;
}

/** The top-level files of a drop, read through the paste bridge; folders are left to `localFolderDrop`. */
export async function readDroppedFiles(items: readonly LocalDragItem[], host: LocalDropHost = shellHost): Promise<File[]> {
  const plain = items.filter((i) => !i.folder);
  const readable = plain.filter((i) => i.size <= LOCAL_READ_LIMIT);
  const scan = readable.length > 0 ? await host.scan(readable.map((i) => i.path)) : { files: [] };
  const byAbs = new Map(scan.files.map((f) => [f.abs, f]));
  const out: File[] = [];
  for (const item of plain) {
    if (item.size > LOCAL_READ_LIMIT) {
      out.push(sizeOnly(item));
      continue;
    }
    const found = byAbs.get(item.path);
    // One the scan did not take (unreadable, or gone since the drag began) is left out.
    if (!found) continue;
    try {
      const bytes = decodeBase64(await host.read(found.abs));
      out.push(new File([bytes as BlobPart], baseName(item.path)));
    } catch {
      // As above: a file that cannot be read is not dropped.
    }
  }
  return out;
}

// The events this module dispatches, which it must not take up again.
const relayed = new WeakSet<Event>();

// The event again (as `type`) at `target`, carrying `transfer` and `related` as its related target; answers
// whether a listener cancelled it.
function relay(e: DragEvent, target: EventTarget, transfer: StandIn, related: EventTarget | null, type = e.type): boolean {
  const copy = new DragEvent(type, {
    bubbles: e.bubbles,
    cancelable: e.cancelable,
    composed: e.composed,
    view: e.view,
    detail: e.detail,
    screenX: e.screenX,
    screenY: e.screenY,
    clientX: e.clientX,
    clientY: e.clientY,
    ctrlKey: e.ctrlKey,
    shiftKey: e.shiftKey,
    altKey: e.altKey,
    metaKey: e.metaKey,
    button: e.button,
    buttons: e.buttons,
    relatedTarget: related,
  });
  Object.defineProperty(copy, 'dataTransfer', { value: transfer });
  relayed.add(copy);
  return !target.dispatchEvent(copy);
}

/** Installs the relay on the window; answers the function that removes it. */
export function installLocalFileDrops(win: Window = window, host: LocalDropHost = shellHost): () => void {
  let dragged: LocalDragItem[] | null = null;
  // The engine gives its drag events no related target; a browser's name the element the drag came from
  // (dragenter) or goes to (dragleave), null across the window's edge, and the drop targets rely on that. The
  // engine enters the new element before it leaves the old one (none when the drag comes in from outside),
  // and leaves the window with a dragleave alone.
  let inside: EventTarget | null = null;
  let justEntered: EventTarget | null = null;
  const relatedOf = (e: DragEvent): EventTarget | null => {
    if (e.type === 'dragenter') {
      const from = inside;
      inside = e.target;
      justEntered = from && e.target;
      return from;
    }
    const to = e.type === 'dragleave' ? justEntered : null;
    justEntered = null;
    if (e.type === 'dragleave' && to === null) inside = null;
    return to;
  };

  // The engine aims its dragleave and drop at the element it entered last, even once the page has removed
  // that element (a loading veil gone while the drag rests on it): the event then reaches nobody, and a drop
  // target would show the drag over it for good, or miss the drop. So the relay listens on each element the
  // drag is over, and hands such an event to the element the page now shows where the drag was over it.
  const overAt = new Map<EventTarget, { x: number; y: number }>();
  const onRemovedTarget = (e: Event) => {
    const gone = e.currentTarget!;
    if ((gone as Node).isConnected) return;
    const where = overAt.get(gone);
    const now = where && win.document.elementFromPoint(where.x, where.y);
    if (!now) return;
    if (e.type === 'drop') onDrop(e as DragEvent, now);
    else onHover(e as DragEvent, now);
  };
  const orphanTypes = ['dragleave', 'drop'] as const;
  const watch = (e: DragEvent) => {
    const target = e.target!;
    if (!overAt.has(target)) for (const type of orphanTypes) target.addEventListener(type, onRemovedTarget);
    overAt.set(target, { x: e.clientX, y: e.clientY });
  };
  const unwatch = () => {
    for (const target of overAt.keys()) for (const type of orphanTypes) target.removeEventListener(type, onRemovedTarget);
    overAt.clear();
  };

  const stopListening = host.listen((payload) => {
    const items = parseDragItems(payload);
    dragged = items.length > 0 ? items : null;
    unwatch();
    if (!dragged) inside = justEntered = null;
  });

  const onHover = (e: DragEvent, target: EventTarget | null = e.target) => {
    if (!dragged || relayed.has(e) || !target) return;
    e.stopImmediatePropagation();
    if (e.type !== 'dragleave') watch(e);
    let transfer = standIn(dragged.length, []);
    let cancelled = relay(e, target, transfer, relatedOf(e));
    // A browser follows a dragenter with a dragover at once, which decides whether the drop is allowed there;
    // the engine sends its next dragover only when the pointer moves again, and takes the answer to the
    // dragenter meanwhile.
    if (e.type === 'dragenter') {
      transfer = standIn(dragged.length, []);
      cancelled = relay(e, target, transfer, null, 'dragover');
    }
    // The engine takes the drop only where the page allowed it, with the effect it chose.
    if (cancelled && e.type !== 'dragleave') {
      e.preventDefault();
      if (e.dataTransfer) e.dataTransfer.dropEffect = transfer.dropEffect;
    }
  };

  const onDrop = (e: DragEvent, target: EventTarget | null = e.target) => {
    if (!dragged || relayed.has(e) || !target) return;
    const items = dragged;
    dragged = null;
    inside = justEntered = null;
    unwatch();
    e.stopImmediatePropagation();
    // The engine would otherwise put the files' addresses into a text field under the pointer.
    e.preventDefault();
    const paths = items.map((i) => i.path);
    void readDroppedFiles(items, host)
      .catch((): File[] => [])
      .then((files) => {
        const transfer = standIn(items.length, files);
        if (items.some((i) => i.folder)) folderDrops.set(transfer, paths);
        // The page may have changed under the pointer while the files were read.
        const at =
          target instanceof Node && target.isConnected ? target : win.document.elementFromPoint(e.clientX, e.clientY);
        if (at) relay(e, at, transfer, null);
      });
  };

  const hover = ['dragenter', 'dragover', 'dragleave'] as const;
  for (const type of hover) win.addEventListener(type, onHover, true);
  win.addEventListener('drop', onDrop, true);
  return () => {
    stopListening();
    unwatch();
    for (const type of hover) win.removeEventListener(type, onHover, true);
    win.removeEventListener('drop', onDrop, true);
  };
}
