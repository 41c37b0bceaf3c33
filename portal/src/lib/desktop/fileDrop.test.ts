import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installLocalFileDrops, localFolderDrop, readDroppedFiles, type LocalDragItem, type LocalDropHost } from './fileDrop';

// jsdom has no DragEvent; the engine's events are mouse events with a data transfer.
beforeAll(() => {
  if (typeof globalThis.DragEvent === 'undefined') {
    (globalThis as { DragEvent?: unknown }).DragEvent = class extends MouseEvent {};
  }
});

const MiB = 1024 * 1024;
const enc = (text: string) => btoa(text);

// The shell: its event, and the paste bridge over a few named files.
function fakeHost(disk: Record<string, string>) {
  let tell: ((payload: unknown) => void) | null = null;
  const host: LocalDropHost = {
    listen: (handler) => {
      tell = handler;
      return () => (tell = null);
    },
    scan: vi.fn(async (paths: readonly string[]) => ({
      files: paths.filter((p) => p in disk).map((p) => ({ path: p.split('/').pop()!, abs: p })),
    })),
    read: vi.fn(async (abs: string) => {
      if (!(abs in disk)) throw new Error('该文件不在本次粘贴的清单里');
      return enc(disk[abs]);
    }),
  };
  return { host, drag: (files: LocalDragItem[]) => tell?.({ files }) };
}

// What the engine dispatches: its drag events carry the drag's types but no files.
function engineEvent(type: string, target: EventTarget, at = { x: 5, y: 6 }) {
  const e = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: at.x, clientY: at.y }) as DragEvent;
  const transfer = { types: ['text/uri-list'], files: [], dropEffect: 'none' };
  Object.defineProperty(e, 'dataTransfer', { value: transfer });
  target.dispatchEvent(e);
  return { event: e, transfer };
}

let remove: (() => void) | null = null;
afterEach(() => {
  remove?.();
  remove = null;
  document.body.innerHTML = '';
});

function page() {
  document.body.innerHTML = '<div id="a"></div><div id="b"><span id="c"></span></div>';
  const seen: Array<{ type: string; id: string; types: string[]; related: string | null; files: string[] }> = [];
  for (const type of ['dragenter', 'dragover', 'dragleave', 'drop'])
    document.addEventListener(type, (e) => {
      const d = (e as DragEvent).dataTransfer!;
      const related = (e as DragEvent).relatedTarget as Element | null;
      seen.push({ type, id: (e.target as Element).id, types: [...d.types], related: related?.id ?? null, files: Array.from(d.files).map((f) => f.name) });
    });
  const el = (id: string) => document.getElementById(id)!;
  return { seen, el };
}

const notes: LocalDragItem = { path: '/home/u/notes.txt', size: 5, folder: false };

describe('files dragged in from the file manager', () => {
  it('leaves the engine\'s drag events alone while no files are dragged in', () => {
    const { host } = fakeHost({});
    remove = installLocalFileDrops(window, host);
    const { seen, el } = page();
    engineEvent('dragover', el('a'));
    expect(seen).toEqual([{ type: 'dragover', id: 'a', types: ['text/uri-list'], related: null, files: [] }]);
  });

  it('shows the page a browser\'s hover: "Files", a dragover after each dragenter, the related targets', () => {
    const { host, drag } = fakeHost({});
    remove = installLocalFileDrops(window, host);
    const { seen, el } = page();
    drag([notes]);
    // The engine enters the next element before it leaves the last one, and leaves the window alone.
    engineEvent('dragenter', el('a'));
    engineEvent('dragover', el('a'));
    engineEvent('dragenter', el('c'));
    engineEvent('dragleave', el('a'));
    engineEvent('dragleave', el('c'));
    expect(seen.map((s) => [s.type, s.id, s.related])).toEqual([
      ['dragenter', 'a', null],
      ['dragover', 'a', null],
      ['dragover', 'a', null],
      ['dragenter', 'c', 'a'],
      ['dragover', 'c', null],
      ['dragleave', 'a', 'c'],
      ['dragleave', 'c', null],
    ]);
    expect(seen.every((s) => s.types.join() === 'Files' && s.files.length === 0)).toBe(true);
    // In and straight out again: nothing was left on the way in, so the leave is across the window's edge.
    seen.length = 0;
    engineEvent('dragenter', el('a'));
    engineEvent('dragleave', el('a'));
    expect(seen.map((s) => [s.type, s.id, s.related])).toEqual([
      ['dragenter', 'a', null],
      ['dragover', 'a', null],
      ['dragleave', 'a', null],
    ]);
  });

  it('hands the engine the verdict of the page\'s dragover, and allows nothing the page did not', () => {
    const { host, drag } = fakeHost({});
    remove = installLocalFileDrops(window, host);
    const { el } = page();
    el('b').addEventListener('dragover', (e) => {
      e.preventDefault();
      e.dataTransfer!.dropEffect = 'copy';
    });
    drag([notes]);
    const over = engineEvent('dragover', el('c'));
    expect([over.event.defaultPrevented, over.transfer.dropEffect]).toEqual([true, 'copy']);
    const entered = engineEvent('dragenter', el('c'));
    expect([entered.event.defaultPrevented, entered.transfer.dropEffect]).toEqual([true, 'copy']);
    const elsewhere = engineEvent('dragover', el('a'));
    expect([elsewhere.event.defaultPrevented, elsewhere.transfer.dropEffect]).toEqual([false, 'none']);
  });

  it('drops the files read through the bridge at the drop target, and gives a folder drop its paths', async () => {
    const { host, drag } = fakeHost({ '/home/u/notes.txt': 'hello' });
    remove = installLocalFileDrops(window, host);
    const { seen, el } = page();
    let transfer: DataTransfer | null = null;
    el('c').addEventListener('drop', (e) => (transfer = (e as DragEvent).dataTransfer));
    drag([notes, { path: '/home/u/docs', size: 4096, folder: true }]);
    const dropped = engineEvent('drop', el('c'));
    // The engine's drop itself goes nowhere (it would put the addresses into a text field).
    expect(dropped.event.defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(seen.some((s) => s.type === 'drop')).toBe(true));
    const drop = seen.find((s) => s.type === 'drop')!;
    expect([drop.id, drop.files]).toEqual(['c', ['notes.txt']]);
    expect((transfer as unknown as DataTransfer).files[0].size).toBe(5);
    expect(localFolderDrop(transfer)).toEqual(['/home/u/notes.txt', '/home/u/docs']);
    // The drag is over: the next drag event of the engine is its own again.
    seen.length = 0;
    engineEvent('dragover', el('a'));
    expect(seen[0].types).toEqual(['text/uri-list']);
  });

  // The page removes the element the drag rests on (a chat's loading veil gone): the engine still aims its
  // next events at it, where they reach nobody.
  describe('once the page removed the element the drag was over', () => {
    const shownThere = (id: string) => {
      // jsdom lays nothing out: the page shows `id` where the drag was (5, 6), #a anywhere else.
      const at = (x: number, y: number) => document.getElementById(x === 5 && y === 6 ? id : 'a');
      Object.defineProperty(document, 'elementFromPoint', { value: at, configurable: true });
    };
    afterEach(() => delete (document as { elementFromPoint?: unknown }).elementFromPoint);
    // Notes dragged in on to #c, which the page then removes, showing #b in its place.
    const dragOntoRemoved = (disk: Record<string, string>) => {
      const { host, drag } = fakeHost(disk);
      remove = installLocalFileDrops(window, host);
      const { seen, el } = page();
      drag([notes]);
      const gone = el('c');
      engineEvent('dragenter', gone);
      gone.remove();
      shownThere('b');
      return { seen, el, gone };
    };

    it.each([
      ['out of the window', [], null],
      ['on to another element', [['dragenter', 'a']], 'a'],
    ])('hands its leave, as the drag goes %s, to what the page shows there now', (_, before, related) => {
      const { seen, el, gone } = dragOntoRemoved({});
      seen.length = 0;
      for (const [type, id] of before) engineEvent(type, el(id), { x: 50, y: 60 });
      engineEvent('dragleave', gone, { x: 50, y: 60 });
      expect(seen.filter((s) => s.type === 'dragleave').map((s) => [s.id, s.related])).toEqual([['b', related]]);
    });

    it('hands it the drop with the files', async () => {
      const { seen, gone } = dragOntoRemoved({ '/home/u/notes.txt': 'hello' });
      engineEvent('drop', gone);
      await vi.waitFor(() => expect(seen.find((s) => s.type === 'drop')).toMatchObject({ id: 'b', files: ['notes.txt'] }));
    });
  });

  it('stops relaying when the shell says the drag left the window undropped', () => {
    const { host, drag } = fakeHost({});
    remove = installLocalFileDrops(window, host);
    const { seen, el } = page();
    drag([notes]);
    drag([]);
    engineEvent('dragover', el('a'));
    expect(seen[0].types).toEqual(['text/uri-list']);
  });
});

describe('readDroppedFiles', () => {
  it.each<[string, LocalDragItem[], Record<string, string>, Array<[string, number]>]>([
    ['a readable file', [notes], { '/home/u/notes.txt': 'hello' }, [['notes.txt', 5]]],
    // Too large for the bridge: its name and size, for the taker to say so.
    ['a file over 10 MiB', [{ path: '/a/big.bin', size: 11 * MiB, folder: false }], {}, [['big.bin', 11 * MiB]]],
    ['a file the scan no longer finds', [notes], {}, []],
    ['a folder', [{ path: '/a/docs', size: 4096, folder: true }], {}, []],
  ])('%s', async (_, items, disk, expected) => {
    const { host } = fakeHost(disk);
    const files = await readDroppedFiles(items, host);
    expect(files.map((f) => [f.name, f.size])).toEqual(expected);
  });

  it('asks the bridge for no file it will not read', async () => {
    const { host } = fakeHost({});
    await readDroppedFiles([{ path: '/a/big.bin', size: 11 * MiB, folder: false }, { path: '/a/docs', size: 0, folder: true }], host);
    expect(host.scan).not.toHaveBeenCalled();
  });
});
