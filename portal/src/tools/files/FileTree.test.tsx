import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { en } from '../../i18n/en';
import { buildConsoleLabels, DEFAULT_CONSOLE_LABELS as L, LabelsProvider } from '../../ui/labels';
import { INTERNAL_DRAG_TYPE } from './dom';
import { FileTree } from './FileTree';
import { fakeWorkspace } from './testing/fakeWorkspace';

const row = (path: string) => Array.from(document.querySelectorAll<HTMLElement>('.ft-row')).find((r) => r.dataset.path === path)!;
const rowShown = (path: string) => waitFor(() => expect(row(path)).toBeTruthy());
const selected = () => Array.from(document.querySelectorAll('.ft-row.ft-selected')).map((r) => (r as HTMLElement).dataset.path);

function setup(paths: string[], props: { selectedPath?: string } = {}) {
  const ws = fakeWorkspace(paths);
  const onOpenFile = vi.fn();
  const onRenamed = vi.fn();
  render(<FileTree client={ws.client} projectId="p" onOpenFile={onOpenFile} onRenamed={onRenamed} {...props} />);
  return { ws, onOpenFile, onRenamed };
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('FileTree', () => {
  it('opens folders lazily, selects with ctrl and shift, and copies a folder pasted onto itself into its parent', async () => {
    const { ws, onOpenFile } = setup(['src/a.ts', 'src/b.ts', 'src/lib/c.ts', 'docs/', 'README.md']);
    await rowShown('src');
    expect(ws.calls.filter((c) => c[0] === 'listFiles')).toEqual([['listFiles', '']]);
    fireEvent.click(row('src'));
    await rowShown('src/a.ts');
    fireEvent.click(row('src/b.ts'));
    expect(onOpenFile).toHaveBeenCalledWith('src/b.ts');
    fireEvent.click(row('docs'), { ctrlKey: true });
    fireEvent.click(row('src/lib'), { shiftKey: true });
    // The node lists folders first: docs, src (open), README.md; the run goes from the anchor docs.
    expect(selected()).toEqual(['docs', 'src', 'src/lib']);
    expect(screen.getByText('已选 3 项')).toBeTruthy();

    fireEvent.click(row('src'));
    fireEvent.keyDown(document.body, { key: 'c', ctrlKey: true });
    fireEvent.keyDown(document.body, { key: 'v', ctrlKey: true });
    await waitFor(() => expect(ws.calls).toContainEqual(['copyFiles', ['src'], '']));
  });

  it('moves dragged rows into a folder, tells the open tab, and never moves a folder into itself', async () => {
    const { ws, onRenamed } = setup(['src/a.ts', 'src/lib/c.ts', 'docs/'], { selectedPath: 'src/a.ts' });
    await rowShown('src/a.ts');
    const drop = (target: string, paths: string[]) =>
      fireEvent.drop(row(target), { dataTransfer: { types: [INTERNAL_DRAG_TYPE], getData: (t: string) => (t === INTERNAL_DRAG_TYPE ? JSON.stringify(paths) : ''), items: [], files: [] } });
    drop('src/lib', ['src']);
    drop('src', ['src']);
    drop('docs', ['src/a.ts', 'src/lib', 'src/lib/c.ts']);
    await waitFor(() => expect(onRenamed).toHaveBeenCalledTimes(2));
    expect(ws.calls.filter((c) => c[0] === 'moveFiles')).toEqual([['moveFiles', ['src/a.ts', 'src/lib'], 'docs']]);
    expect(onRenamed.mock.calls).toEqual([
      ['src/a.ts', 'docs/a.ts'],
      ['src/lib', 'docs/lib'],
    ]);
    await rowShown('docs/a.ts');
  });

  it('asks before a paste overwrites, never sends a file over 10 MB, and lists what failed', async () => {
    const { ws } = setup(['in/old.txt']);
    await rowShown('in');
    fireEvent.click(row('in'));
    const big = new File(['x'], 'big.bin');
    Object.defineProperty(big, 'size', { value: 12 * 1024 * 1024 });
    const paste = () => fireEvent.paste(row('in'), { clipboardData: { files: [new File(['new'], 'old.txt'), big], items: [], types: ['Files'] } });
    paste();
    const dialog = await screen.findByRole('dialog');
    expect(dialog.textContent).toContain('目标目录已存在同名文件：old.txt。');
    fireEvent.click(within(dialog).getByText(L.ftPasteOverwrite));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('big.bin：超过 10MB 上限，未粘贴'));
    expect(ws.files.get('in/old.txt')).toBe('new');
    expect(ws.calls.filter((c) => c[0] === 'writeFileBase64').map((c) => c[1])).toEqual(['in/old.txt']);
  });

  it('asks about each of two clashing pastes in turn: declining the first still asks about the second', async () => {
    const { ws } = setup(['in/old.txt', 'in/other.txt']);
    await rowShown('in');
    fireEvent.click(row('in'));
    const paste = (file: File) => fireEvent.paste(row('in'), { clipboardData: { files: [file], items: [], types: ['Files'] } });
    // Both are pasted before the first question comes up, as when they queue behind a running upload.
    paste(new File(['a'], 'old.txt'));
    paste(new File(['b'], 'other.txt'));
    const first = await screen.findByRole('dialog');
    expect(first.textContent).toContain('old.txt');
    fireEvent.click(within(first).getByRole('button', { name: L.cancel }));
    const second = await waitFor(() => {
      const dialog = screen.getByRole('dialog');
      expect(dialog.textContent).toContain('other.txt');
      return dialog;
    });
    fireEvent.click(within(second).getByText(L.ftPasteOverwrite));
    await waitFor(() => expect(ws.files.get('in/other.txt')).toBe('b'));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(ws.calls.filter((c) => c[0] === 'writeFileBase64').map((c) => c[1])).toEqual(['in/other.txt']);
  });

  it('refuses a typed path that leaves the folder, creates one inside it, and renames with Enter', async () => {
    const { ws, onRenamed } = setup(['src/a.ts']);
    await rowShown('src');
    fireEvent.contextMenu(row('src'));
    fireEvent.click(document.querySelector('[data-action="newFile"]')!);
    const input = (await screen.findByRole('dialog')).querySelector('input')!;
    expect(input.placeholder).toBe('src/example.ts');
    fireEvent.change(input, { target: { value: '../../etc/x' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await screen.findByText(L.ftBadPath);
    expect(ws.calls.some((c) => c[0] === 'createFile')).toBe(false);
    fireEvent.change(input, { target: { value: 'lib/new.ts' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(ws.files.has('src/lib/new.ts')).toBe(true));
    await rowShown('src/lib');

    fireEvent.click(row('src/a.ts'));
    fireEvent.keyDown(document.body, { key: 'Enter' });
    const rename = (await screen.findByRole('dialog')).querySelector('input')!;
    fireEvent.change(rename, { target: { value: 'b.ts' } });
    fireEvent.keyDown(rename, { key: 'Enter' });
    await waitFor(() => expect(onRenamed).toHaveBeenCalledWith('src/a.ts', 'src/b.ts'));
    await rowShown('src/b.ts');
    expect(selected()).toEqual(['src/b.ts']);
  });

  it('works by keyboard: arrows move the focus and selection, Right and Left open and close, Enter opens, F2 and Delete ask', async () => {
    const { onOpenFile } = setup(['src/a.ts', 'src/lib/c.ts', 'notes.md']);
    await rowShown('src');
    const tree = screen.getByRole('tree');
    const key = (k: string, mods: { shiftKey?: boolean; ctrlKey?: boolean } = {}) => fireEvent.keyDown(tree, { key: k, ...mods });
    const focused = () => document.getElementById(tree.getAttribute('aria-activedescendant') ?? '')?.dataset.path;
    expect(tree.tabIndex).toBe(0);
    // Nothing selected yet: the first row holds the focus.
    expect(focused()).toBe('src');
    key('ArrowRight');
    await rowShown('src/lib');
    expect(row('src').getAttribute('aria-expanded')).toBe('true');
    key('ArrowRight');
    expect(focused()).toBe('src/lib');
    expect(selected()).toEqual(['src/lib']);
    expect(row('src/lib').getAttribute('aria-selected')).toBe('true');
    key('ArrowDown', { shiftKey: true });
    expect(selected()).toEqual(['src/lib', 'src/a.ts']);
    key('Enter');
    expect(onOpenFile).toHaveBeenCalledWith('src/a.ts');
    expect(selected()).toEqual(['src/a.ts']);
    key('ArrowLeft');
    expect(focused()).toBe('src');
    key('ArrowLeft');
    await waitFor(() => expect(row('src/a.ts')).toBeUndefined());
    expect(row('src').getAttribute('aria-expanded')).toBe('false');
    key('n');
    expect(focused()).toBe('notes.md');
    // Another key in between starts a new name: "n" after Home is not "nn".
    key('Home');
    expect(focused()).toBe('src');
    key('n');
    expect(focused()).toBe('notes.md');

    key('F2');
    const rename = (await screen.findByRole('dialog')).querySelector('input')!;
    expect(rename.value).toBe('notes.md');
    fireEvent.keyDown(rename, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    key('Delete');
    expect((await screen.findByRole('dialog')).textContent).toContain('确认删除 「notes.md」？');
  });

  it('offers Paste in the context menu and the head menu only once something is copied', async () => {
    const { ws } = setup(['a.txt', 'docs/']);
    await rowShown('a.txt');
    // The clipboards outside the tree are looked at as a menu opens (here they hold nothing): the item is
    // read once that look has ended.
    const settle = () => act(async () => {});
    const headPaste = async () => {
      fireEvent.click(document.querySelector('.ft-head-menu')!);
      await settle();
      const item = screen.getAllByRole('menuitem').find((b) => b.textContent === L.ftPaste || b.textContent === L.ftPasteItems) as HTMLButtonElement;
      const seen = [item.textContent, item.disabled];
      fireEvent.keyDown(item, { key: 'Escape' });
      return seen;
    };
    const menuPaste = async (path: string) => {
      fireEvent.contextMenu(row(path));
      await settle();
      const item = document.querySelector<HTMLButtonElement>('[data-action="paste"]')!;
      const seen = [item.textContent, item.disabled];
      fireEvent.keyDown(item, { key: 'Escape' });
      return seen;
    };
    expect(await headPaste()).toEqual([L.ftPaste, true]);
    expect(await menuPaste('docs')).toEqual([L.ftPasteHere, true]);

    fireEvent.contextMenu(row('a.txt'));
    fireEvent.click(document.querySelector('[data-action="copy"]')!);
    expect(await menuPaste('docs')).toEqual([L.ftPasteItems, false]);
    expect(await headPaste()).toEqual([L.ftPasteItems, false]);
    expect(ws.calls.some((c) => c[0] === 'copyFiles')).toBe(false);
  });

  it('deletes the selection after confirming and shows a failed listing as empty with its error', async () => {
    const { ws } = setup(['a.txt', 'b.txt', 'c.txt']);
    await rowShown('a.txt');
    fireEvent.click(row('a.txt'));
    fireEvent.click(row('b.txt'), { ctrlKey: true });
    fireEvent.contextMenu(row('b.txt'));
    fireEvent.click(document.querySelector('[data-action="delete"]')!);
    const dialog = await screen.findByRole('dialog');
    expect(dialog.textContent).toContain('确认删除 「a.txt」等 2 项？');
    fireEvent.click(within(dialog).getByRole('button', { name: L.ftDelete }));
    await waitFor(() => expect([...ws.files.keys()]).toEqual(['c.txt']));

    ws.fail.listFiles = 'permission denied';
    fireEvent.click(document.querySelector('[data-action="refresh"]')!);
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('permission denied'));
    expect(screen.getByText(L.ftEmptyTitle)).toBeTruthy();
  });

  it('uploads a dropped folder of 501 files: 500 written with progress, the rest reported, its empty folder made', async () => {
    // The page's file reading is the platform's; here it answers at once, so 500 files take no time.
    vi.spyOn(FileReader.prototype, 'readAsDataURL').mockImplementation(function (this: FileReader) {
      Object.defineProperty(this, 'result', { value: 'data:text/plain;base64,eA==', configurable: true });
      queueMicrotask(() => this.onload?.(new ProgressEvent('load') as ProgressEvent<FileReader>));
    });
    const { ws } = setup(['in/']);
    await rowShown('in');
    const file = (name: string) => ({ name, isFile: true, isDirectory: false, file: (ok: (f: File) => void) => ok(new File(['x'], name)) });
    const dir = (name: string, children: unknown[]) => ({
      name,
      isFile: false,
      isDirectory: true,
      createReader: () => {
        let given = false;
        return { readEntries: (ok: (b: unknown[]) => void) => ok(given ? [] : ((given = true), children)) };
      },
    });
    const folder = dir('pics', [dir('none', []), ...Array.from({ length: 501 }, (_, i) => file(`p${i}.png`))]);
    fireEvent.drop(row('in'), { dataTransfer: { types: ['Files'], files: [], items: [{ kind: 'file', webkitGetAsEntry: () => folder }], getData: () => '' } });
    await screen.findByTestId('file-tree-progress');
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('单次最多上传 500 个文件，另有 1 个未上传'));
    expect(ws.calls.filter((c) => c[0] === 'writeFileBase64')).toHaveLength(500);
    expect(ws.calls).toContainEqual(['createDir', 'in/pics/none']);
    expect(screen.queryByTestId('file-tree-progress')).toBeNull();
    await rowShown('in/pics');
  });

  it('words a file the page cannot read in the user\'s language', async () => {
    vi.spyOn(FileReader.prototype, 'readAsDataURL').mockImplementation(function (this: FileReader) {
      queueMicrotask(() => this.onerror?.(new ProgressEvent('error') as ProgressEvent<FileReader>));
    });
    const ws = fakeWorkspace(['in/']);
    const english = buildConsoleLabels((key) => en[key as keyof typeof en] ?? key, 'en');
    render(
      <LabelsProvider labels={english}>
        <FileTree client={ws.client} projectId="p" onOpenFile={vi.fn()} onRenamed={vi.fn()} />
      </LabelsProvider>,
    );
    await rowShown('in');
    const entry = { name: 'a.txt', isFile: true, isDirectory: false, file: (ok: (f: File) => void) => ok(new File(['x'], 'a.txt')) };
    let given = false;
    const folder = { name: 'docs', isFile: false, isDirectory: true, createReader: () => ({ readEntries: (ok: (b: unknown[]) => void) => ok(given ? [] : ((given = true), [entry])) }) };
    fireEvent.drop(row('in'), { dataTransfer: { types: ['Files'], files: [], items: [{ kind: 'file', webkitGetAsEntry: () => folder }], getData: () => '' } });
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('docs/a.txt: The file could not be read'));
  });
});
