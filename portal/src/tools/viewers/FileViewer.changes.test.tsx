import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient, NodeNotification } from '../../lib/node/types';
import { FileViewer } from './FileViewer';

// A node that keeps each file's state (size, modification time), refuses writes that name an outdated
// state, and announces every change on its notification stream, as the stand-in node does.
function fakeNode(initial: Record<string, string>) {
  let clock = 0;
  const files = new Map(Object.entries(initial).map(([p, content]) => [p, { content, mtime: `t${++clock}` }]));
  const listeners = new Set<(n: NodeNotification) => void>();
  const writes: Array<{ path: string; content: string; expected: unknown }> = [];
  const stateOf = (p: string) => {
    const f = files.get(p)!;
    return { size: f.content.length, mtime: f.mtime };
  };
  const announce = (p: string) =>
    listeners.forEach((l) => l({ kind: 'files_changed', projectId: 'p', data: { changes: files.has(p) ? [{ path: p, type: 'file', ...stateOf(p) }] : [{ path: p, deleted: true }] } }));
  const put = (p: string, content: string) => {
    files.set(p, { content, mtime: `t${++clock}` });
    announce(p);
    return { path: p, ...stateOf(p) };
  };
  const client = {
    readFile: vi.fn(async (_p: string, path: string) => {
      const f = files.get(path);
      if (!f) throw Object.assign(new Error('no such file'), { status: 404, code: 'not_found' });
      return { content: f.content, binary: false, truncated: false, ...stateOf(path) };
    }),
    writeFile: vi.fn(async (_p: string, path: string, content: string, options?: { expected?: { size: number; mtime: string } | null }) => {
      writes.push({ path, content, expected: options?.expected });
      if (options && 'expected' in options) {
        const now = files.has(path) ? stateOf(path) : null;
        const want = options.expected ?? null;
        const same = want === null ? now === null : now !== null && now.size === want.size && now.mtime === want.mtime;
        if (!same) throw Object.assign(new Error('the file changed on disk since it was read'), { status: 409, code: 'file_changed' });
      }
      return put(path, content);
    }),
    createFile: vi.fn(async (_p: string, path: string, content: string) => {
      if (files.has(path)) throw Object.assign(new Error('already exists'), { status: 409, code: 'exists' });
      return put(path, content);
    }),
    subscribeNotify: vi.fn((l: (n: NodeNotification) => void) => {
      listeners.add(l);
      return () => listeners.delete(l);
    }),
    downloadFile: vi.fn(),
    fileStreamUrl: vi.fn(async () => null),
    writeFileBase64: vi.fn(),
  };
  return {
    client: client as unknown as NodeClient,
    writes,
    text: (p: string) => files.get(p)?.content,
    /** Someone else (an agent turn, a checkout) writes the file. */
    external: (p: string, content: string) => put(p, content),
    remove: (p: string) => {
      files.delete(p);
      announce(p);
    },
    /** A change told that the file does not show (an echo arriving late). */
    hear: (p: string) => listeners.forEach((l) => l({ kind: 'files_changed', projectId: 'p', data: { changes: [{ path: p, type: 'file', size: 99, mtime: 'stale' }] } })),
    /** A change the stream never told (a dropped connection). */
    silently: (p: string, content: string) => files.set(p, { content, mtime: `t${++clock}` }),
  };
}

const area = () => document.querySelector('textarea') as HTMLTextAreaElement;
const flush = (ms = 0) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const type = (value: string) => fireEvent.input(area(), { target: { value } });
const bar = () => screen.queryByTestId('file-conflict');
const click = (action: string) => fireEvent.click(document.querySelector(`[data-action="${action}"]`)!);

describe('FileViewer and changes made elsewhere', () => {
  beforeEach(() => vi.useFakeTimers({ now: 1_000_000, toFake: ['setTimeout', 'clearTimeout', 'Date'] }));
  afterEach(async () => {
    cleanup();
    await flush(); // close-time writes of the unmounted viewer land before the next test
    vi.useRealTimers();
    document.querySelectorAll('.fv-detached-notice').forEach((n) => n.remove());
  });

  it('a clean tab takes the new text; its own saves are not mistaken for outside changes', async () => {
    const node = fakeNode({ 'a.md': 'one\n' });
    render(<FileViewer client={node.client} projectId="p" path="a.md" />);
    await flush();
    type('one\ntwo\n');
    await flush(900);
    expect(node.text('a.md')).toBe('one\ntwo\n');
    const reads = (node.client.readFile as ReturnType<typeof vi.fn>).mock.calls.length;
    expect(screen.getByTestId('save-status').textContent).toBe('已保存');

    node.external('a.md', 'agent wrote this\n');
    await flush();
    expect(area().value).toBe('agent wrote this\n');
    expect(bar()).toBeNull();
    expect((node.client.readFile as ReturnType<typeof vi.fn>).mock.calls.length).toBe(reads + 1);
    await flush(5_000);
    expect(node.writes).toHaveLength(1);
  });

  it('a tab with unsaved edits shows the conflict and writes nothing until the user chooses', async () => {
    const node = fakeNode({ 'a.txt': 'base\n' });
    render(<FileViewer client={node.client} projectId="p" path="a.txt" />);
    await flush();
    type('base\nmine\n');
    node.external('a.txt', 'theirs\n');
    await flush();
    expect(bar()?.textContent).toContain('已在别处被修改');
    expect(screen.getByTestId('save-status').textContent).toBe('有冲突');
    // Typing on, Ctrl+S and the autosave's time all pass without a write.
    type('base\nmine!\n');
    fireEvent.keyDown(window, { key: 's', ctrlKey: true });
    await flush(5_000);
    expect(node.writes).toHaveLength(0);
    expect(node.text('a.txt')).toBe('theirs\n');

    // Compare shows both sides; then "take the file's" drops the edits for the file's text.
    click('compare');
    const sides = (cls: string) => [...document.querySelectorAll(`.fv-compare-dialog .${cls}`)].map((e) => e.textContent).join('|');
    expect(sides('cq-diff-del')).toContain('theirs');
    expect(sides('cq-diff-add')).toContain('mine!');
    fireEvent.click(document.querySelector('.fv-compare-dialog [data-action="take-theirs"]')!);
    await flush();
    expect(area().value).toBe('theirs\n');
    expect(bar()).toBeNull();
    expect(document.querySelector('.fv-compare-dialog')).toBeNull();
    expect(node.writes).toHaveLength(0);
  });

  it('"keep mine" writes over the state the conflict showed, and nothing newer', async () => {
    const node = fakeNode({ 'a.txt': 'base' });
    render(<FileViewer client={node.client} projectId="p" path="a.txt" />);
    await flush();
    type('mine');
    node.external('a.txt', 'theirs');
    await flush();
    click('keep-mine');
    await flush();
    expect(node.text('a.txt')).toBe('mine');
    expect(node.writes.at(-1)?.expected).toMatchObject({ size: 6 });
    expect(bar()).toBeNull();
    expect(screen.getByTestId('save-status').textContent).toBe('已保存');
  });

  it('an autosave from a text older than the file is refused and turns into the conflict', async () => {
    const node = fakeNode({ 'a.txt': 'base' });
    render(<FileViewer client={node.client} projectId="p" path="a.txt" />);
    await flush();
    node.silently('a.txt', 'newer on disk');
    type('base + typed');
    await flush(900);
    expect(node.writes).toHaveLength(1);
    expect(node.text('a.txt')).toBe('newer on disk');
    expect(bar()).not.toBeNull();
    expect(area().value).toBe('base + typed');
  });

  it('refresh asks before dropping unsaved edits, also those a failed save left', async () => {
    const node = fakeNode({ 'a.txt': 'v1' });
    (node.client.writeFile as ReturnType<typeof vi.fn>).mockRejectedValueOnce(new Error('disk full'));
    render(<FileViewer client={node.client} projectId="p" path="a.txt" />);
    await flush();
    type('v2');
    await flush(900);
    expect(screen.getByRole('alert').textContent).toBe('disk full');
    const refresh = () => {
      fireEvent.click(document.querySelector('.fv-head .cq-dropdown-trigger')!);
      fireEvent.click(screen.getByText('刷新文件'));
    };
    refresh();
    expect(screen.getByText('刷新会丢弃这个文件未保存的改动，确定继续？')).toBeTruthy();
    fireEvent.click(screen.getByText('取消'));
    await flush();
    expect(area().value).toBe('v2');
    refresh();
    fireEvent.click(screen.getByText('丢弃并刷新'));
    await flush();
    expect(area().value).toBe('v1');
  });

  it('closing a tab in conflict keeps the edits in a new file beside the changed one', async () => {
    const node = fakeNode({ 'docs/a.md': 'base', 'docs/a.edits.md': 'taken' });
    const view = render(<FileViewer client={node.client} projectId="p" path="docs/a.md" />);
    await flush();
    type('mine');
    node.external('docs/a.md', 'theirs');
    await flush();
    view.unmount();
    await flush();
    expect(node.text('docs/a.md')).toBe('theirs');
    expect(node.text('docs/a.edits-2.md')).toBe('mine');
    expect(document.querySelector('.fv-detached-notice')?.textContent).toContain('docs/a.edits-2.md');
  });

  it('a deleted file: a clean tab shows it is gone, a dirty one offers to write it again', async () => {
    const node = fakeNode({ 'a.txt': 'v1', 'b.txt': 'w1' });
    const view = render(<FileViewer client={node.client} projectId="p" path="a.txt" />);
    await flush();
    node.remove('a.txt');
    await flush();
    expect(screen.getByRole('alert').textContent).toContain('no such file');
    view.unmount();

    render(<FileViewer client={node.client} projectId="p" path="b.txt" />);
    await flush();
    type('w2');
    node.remove('b.txt');
    await flush();
    expect(bar()?.textContent).toContain('已被删除');
    click('keep-mine');
    await flush();
    expect(node.text('b.txt')).toBe('w2');
    expect(node.writes.at(-1)?.expected).toBeNull();
  });

  it('a read of the file that the editor\'s own save overtook does not bring the older text back', async () => {
    const node = fakeNode({ 'a.txt': 'v1' });
    render(<FileViewer client={node.client} projectId="p" path="a.txt" />);
    await flush();
    // A change is heard (a late echo, say); its read answers only after a save of newer text went through.
    let answer: (v: unknown) => void = () => undefined;
    const read = node.client.readFile as ReturnType<typeof vi.fn>;
    read.mockImplementationOnce(() => new Promise((r) => (answer = r)));
    node.hear('a.txt');
    type('v2');
    await flush(900);
    expect(node.text('a.txt')).toBe('v2');
    await act(async () => answer({ content: 'v1', size: 2, mtime: 'old', binary: false, truncated: false }));
    await flush();
    expect(area().value).toBe('v2');
    expect(bar()).toBeNull();
  });
});
