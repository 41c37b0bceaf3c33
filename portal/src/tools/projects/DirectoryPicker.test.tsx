import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient } from '../../lib/node/types';
import { DEFAULT_CONSOLE_LABELS as L } from '../../ui/labels';
import { DirectoryPicker, DIR_SEARCH_DELAY_MS } from './DirectoryPicker';

const listing = { path: '/home', parent: '/', roots: ['/'], entries: [{ name: 'a', path: '/home/a', type: 'dir' }], truncated: false, total: 1 };

function fakeNode() {
  // Search answers are released by the test, so an older one can arrive after a newer one.
  const pending: Array<{ q: string; resolve: (v: unknown) => void }> = [];
  const client = {
    listDir: vi.fn(async () => listing),
    searchDir: vi.fn((_path: string, q: string) => new Promise((resolve) => pending.push({ q, resolve }))),
    makeDir: vi.fn(async (path: string, name: string) => ({ path: `${path}/${name}` })),
  };
  return { client, node: client as unknown as NodeClient, pending };
}
const flush = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));
const hits = (name: string) => ({ entries: [{ name, path: '/home/' + name, type: 'dir' }], truncated: false, total: 1 });

describe('DirectoryPicker', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] }));
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('searches once after the last keystroke and never shows an older answer', async () => {
    const { client, node, pending } = fakeNode();
    render(<DirectoryPicker client={node} onClose={() => {}} onSelect={() => {}} />);
    await flush();
    const search = screen.getByPlaceholderText(L.dirSearchPlaceholder);
    for (const text of ['p', 'pr', 'pro']) {
      fireEvent.change(search, { target: { value: text } });
      await act(async () => void (await vi.advanceTimersByTimeAsync(DIR_SEARCH_DELAY_MS - 20)));
    }
    expect(client.searchDir).not.toHaveBeenCalled();
    await act(async () => void (await vi.advanceTimersByTimeAsync(20)));
    expect(client.searchDir.mock.calls).toEqual([['/home', 'pro']]);

    // A newer text is asked, then the answer to the older one arrives last: it is dropped.
    fireEvent.change(search, { target: { value: 'proj' } });
    await act(async () => void (await vi.advanceTimersByTimeAsync(DIR_SEARCH_DELAY_MS)));
    pending.find((p) => p.q === 'proj')!.resolve(hits('proj-new'));
    await flush();
    pending.find((p) => p.q === 'pro')!.resolve(hits('pro-old'));
    await flush();
    expect(screen.getByText('proj-new')).toBeTruthy();
    expect(screen.queryByText('pro-old')).toBeNull();
  });

  it('keeps a folder name with a separator in the prompt and makes a plain one', async () => {
    vi.useRealTimers();
    const { client, node } = fakeNode();
    render(<DirectoryPicker client={node} onClose={() => {}} onSelect={() => {}} />);
    fireEvent.click(await screen.findByRole('button', { name: L.newDir }));
    const input = await screen.findByPlaceholderText('new-folder');
    fireEvent.change(input, { target: { value: '../etc' } });
    fireEvent.click(screen.getByRole('button', { name: L.save }));
    await screen.findByText(L.dirNameInvalid);
    expect(client.makeDir).not.toHaveBeenCalled();
    fireEvent.change(input, { target: { value: 'notes' } });
    fireEvent.click(screen.getByRole('button', { name: L.save }));
    await vi.waitFor(() => expect(client.listDir).toHaveBeenLastCalledWith('/home/notes'));
    expect(client.makeDir).toHaveBeenCalledWith('/home', 'notes');
  });
});
