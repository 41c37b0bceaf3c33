import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient } from '../../lib/node/types';
import { typeText } from '../editor/testing/typeKeys';
import { FileViewer } from './FileViewer';

/** The node operations the viewer uses, recording writes; `failWrites` makes them fail. */
function fakeClient(files: Record<string, { content?: string; size?: number; truncated?: boolean; binary?: boolean }>) {
  const writes: Array<{ at: number; path: string; content: string }> = [];
  const state = { failWrites: false };
  const client = {
    readFile: vi.fn(async (_p: string, path: string) => {
      const f = files[path];
      if (!f) throw new Error('not found');
      return { content: f.content ?? '', size: f.size ?? (f.content ?? '').length, binary: !!f.binary, truncated: !!f.truncated };
    }),
    downloadFile: vi.fn(async (_p: string, path: string) => ({ name: path, base64: 'AAAA', size: 3 })),
    fileStreamUrl: vi.fn(async () => null),
    writeFile: vi.fn(async (_p: string, path: string, content: string) => {
      if (state.failWrites) throw new Error('disk full');
      writes.push({ at: Date.now(), path, content });
      return {};
    }),
    writeFileBase64: vi.fn(async () => ({})),
  };
  return { client: client as unknown as NodeClient, writes, state };
}

const area = () => document.querySelector('textarea') as HTMLTextAreaElement;
const flush = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));

describe('FileViewer', () => {
  beforeEach(() => vi.useFakeTimers({ now: 1_000_000, toFake: ['setTimeout', 'clearTimeout', 'Date', 'setInterval', 'clearInterval'] }));
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    document.querySelectorAll('.fv-detached-notice').forEach((n) => n.remove());
  });

  it('autosaves 800 ms after the last key, at most once per 1.5 s, never while typing on', async () => {
    const { client, writes } = fakeClient({ 'a.ts': { content: 'x' } });
    render(<FileViewer client={client} projectId="p" path="a.ts" />);
    await flush();
    expect(area().value).toBe('x');
    let text = 'x';
    // Typing a key every 100 ms for 3 s: the timer is replaced each time and never fires.
    for (let i = 0; i < 30; i++) {
      text += 'y';
      fireEvent.input(area(), { target: { value: text } });
      await act(async () => void (await vi.advanceTimersByTimeAsync(100)));
    }
    expect(writes).toHaveLength(0);
    expect(screen.getByTestId('save-status').textContent).toBe('未保存');
    await act(async () => void (await vi.advanceTimersByTimeAsync(700)));
    expect(writes.map((w) => w.content)).toEqual([text]);
    const firstAt = writes[0].at;
    // A key 100 ms after that save: the next one waits out the 1.5 s gap.
    await act(async () => void (await vi.advanceTimersByTimeAsync(100)));
    fireEvent.input(area(), { target: { value: text + 'z' } });
    await act(async () => void (await vi.advanceTimersByTimeAsync(1_300)));
    expect(writes).toHaveLength(1);
    await act(async () => void (await vi.advanceTimersByTimeAsync(200)));
    expect(writes).toHaveLength(2);
    expect(writes[1].at - firstAt).toBe(1_500);
    expect(screen.getByTestId('save-status').textContent).toBe('已保存');
  });

  it('Ctrl+S saves at once; a file the node cut opens read-only and never saves', async () => {
    const { client, writes } = fakeClient({ 'a.txt': { content: 'hello' }, 'big.log': { content: 'cut', truncated: true } });
    const { rerender } = render(<FileViewer client={client} projectId="p" path="a.txt" />);
    await flush();
    fireEvent.input(area(), { target: { value: 'hello!' } });
    fireEvent.keyDown(window, { key: 's', ctrlKey: true });
    await flush();
    expect(writes.map((w) => w.content)).toEqual(['hello!']);

    rerender(<FileViewer client={client} projectId="p" path="big.log" />);
    await flush();
    expect(screen.getByText('文件较大，仅显示前 2MB')).toBeTruthy();
    expect(area().readOnly).toBe(true);
    fireEvent.input(area(), { target: { value: 'edited' } });
    await act(async () => void (await vi.advanceTimersByTimeAsync(5_000)));
    expect(writes).toHaveLength(1);
  });

  it('closing with unsaved text writes it once more; a failure is reported, not lost', async () => {
    const { client, writes, state } = fakeClient({ 'a.txt': { content: 'v1' } });
    const failed = vi.fn();
    const first = render(<FileViewer client={client} projectId="p" path="a.txt" onCloseSaveFailed={failed} />);
    await flush();
    fireEvent.input(area(), { target: { value: 'v2' } });
    first.unmount();
    await flush();
    expect(writes.map((w) => w.content)).toEqual(['v2']);
    expect(failed).not.toHaveBeenCalled();

    state.failWrites = true;
    const second = render(<FileViewer client={client} projectId="p" path="a.txt" onCloseSaveFailed={failed} />);
    await flush();
    fireEvent.input(area(), { target: { value: 'v3' } });
    second.unmount();
    await flush();
    expect(failed).toHaveBeenCalledWith({ path: 'a.txt', message: 'disk full' });

    // Without a host handler the viewer shows a notice of its own.
    const third = render(<FileViewer client={client} projectId="p" path="a.txt" />);
    await flush();
    fireEvent.input(area(), { target: { value: 'v4' } });
    third.unmount();
    await flush();
    expect(document.querySelector('.fv-detached-notice')?.textContent).toContain('disk full');
  });

  it('typing the editor has not yet taken is what a save or a close right after it writes', async () => {
    const { client, writes } = fakeClient({ 'a.ts': { content: 'x' } });
    const first = render(<FileViewer client={client} projectId="p" path="a.ts" />);
    await flush();
    area().focus();
    typeText(area(), 'yz');
    fireEvent.keyDown(window, { key: 's', ctrlKey: true });
    await flush();
    expect(writes.map((w) => w.content)).toEqual(['xyz']);
    typeText(area(), '!');
    first.unmount();
    await flush();
    expect(writes.map((w) => w.content)).toEqual(['xyz', 'xyz!']);
  });

  it('a save failure keeps the text dirty and shows the error', async () => {
    const { client, state } = fakeClient({ 'a.txt': { content: 'v1' } });
    state.failWrites = true;
    render(<FileViewer client={client} projectId="p" path="a.txt" />);
    await flush();
    fireEvent.input(area(), { target: { value: 'v2' } });
    await act(async () => void (await vi.advanceTimersByTimeAsync(900)));
    expect(screen.getByRole('alert').textContent).toBe('disk full');
    expect(screen.getByTestId('save-status').textContent).toBe('未保存');
  });

  it('an image over 10 MB is not shown; its download stays', async () => {
    const { client } = fakeClient({ 'big.png': { size: 15 * 1024 * 1024 } });
    render(<FileViewer client={client} projectId="p" path="big.png" />);
    await flush();
    expect(screen.getByText('图片超过 10MB，暂不支持预览，请下载查看')).toBeTruthy();
    expect(client.downloadFile).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: /下载文件/ })).toBeTruthy();
  });

  it('an edited image saved over the file says so for a moment once shown again', async () => {
    const { client } = fakeClient({ 'a.png': { size: 3 } });
    const StubEditor = ({ onSave }: { onSave: (b64: string) => void }) => (
      <button type="button" onClick={() => onSave('QUJD')}>
        stub save
      </button>
    );
    render(<FileViewer client={client} projectId="p" path="a.png" imageEditor={StubEditor} />);
    await flush();
    fireEvent.click(screen.getAllByRole('button', { name: '编辑图片' })[0]);
    fireEvent.click(screen.getByRole('button', { name: 'stub save' }));
    await flush();
    expect(client.writeFileBase64).toHaveBeenCalledWith('p', 'a.png', 'QUJD');
    expect(client.downloadFile).toHaveBeenCalledTimes(2);
    expect(screen.getByTestId('save-message').textContent).toBe('已保存');
    await act(async () => void (await vi.advanceTimersByTimeAsync(2_500)));
    expect(screen.queryByTestId('save-message')).toBeNull();
  });
});
