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
