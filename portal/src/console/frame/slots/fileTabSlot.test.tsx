import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { NodeClient } from '../../../lib/node';
import { makeTab } from '../tabs';
import { FileTabSlot } from './FileTabSlot';
import type { TabSlotProps } from './slotProps';

beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] }));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

it('keeps unsaved edits when its file moves, and writes them to the new path', async () => {
  const reads: string[] = [];
  const writes: Array<[string, string]> = [];
  const client = {
    readFile: vi.fn(async (_p: string, path: string) => {
      reads.push(path);
      return { content: 'one', size: 3 };
    }),
    writeFile: vi.fn(async (_p: string, path: string, content: string) => void writes.push([path, content])),
  } as unknown as NodeClient;
  const slot = (ref: string) => <FileTabSlot {...({ client, projectId: 'p', active: true } as TabSlotProps)} tab={makeTab('file', ref)} />;
  const flush = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));

  const view = render(slot('notes/a.md'));
  await flush();
  const area = () => document.querySelector('textarea') as HTMLTextAreaElement;
  fireEvent.change(area(), { target: { value: 'one two' } });
  view.rerender(slot('archive/notes/a.md'));
  await flush();
  expect(reads).toEqual(['notes/a.md']);
  expect(area().value).toBe('one two');
  expect(writes).toEqual([]);
  // The tab closes before autosave: the last write goes where the file now lies, not to its old path.
  view.unmount();
  await flush();
  expect(writes).toEqual([['archive/notes/a.md', 'one two']]);
});

it('reads the file again at its new path when it moves while loading', async () => {
  let failOldRead: (e: Error) => void = () => undefined;
  const reads: string[] = [];
  const client = {
    readFile: vi.fn((_p: string, path: string) => {
      reads.push(path);
      if (path === 'a.md') return new Promise((_ok, fail) => (failOldRead = fail));
      return Promise.resolve({ content: 'moved text', size: 10 });
    }),
    writeFile: vi.fn(async () => ({})),
  } as unknown as NodeClient;
  const slot = (ref: string) => <FileTabSlot {...({ client, projectId: 'p', active: true } as TabSlotProps)} tab={makeTab('file', ref)} />;
  const flush = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));

  const view = render(slot('a.md'));
  await flush();
  view.rerender(slot('b/a.md'));
  await act(async () => failOldRead(new Error('not found: a.md')));
  await flush();
  expect(reads).toEqual(['a.md', 'b/a.md']);
  expect((document.querySelector('textarea') as HTMLTextAreaElement).value).toBe('moved text');
  expect(document.body.textContent).not.toContain('not found');
});
