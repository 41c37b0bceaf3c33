// A folder of 10,000 entries: ordering its rows, the tree's first paint of the listing (mount to rows in
// the document), and the cost of one scroll step (rows near the view redrawn). jsdom measures React's and
// the tree's own work; the browser's layout is not part of it. The paired rows hold the large folder against
// one of 100 entries: the tree draws only the rows near the view, so both must stay flat.
import { act, cleanup, render } from '@testing-library/react';
import { bench, describe } from 'vitest';
import { pairedBench } from '../../../bench/paired';
import { FileTree } from './FileTree';
import { fakeWorkspace } from './testing/fakeWorkspace';
import { visibleRows, type TreeEntry } from './treeModel';

const COUNT = 10_000;
const names = Array.from({ length: COUNT }, (_, i) => `big/file-${String(i).padStart(5, '0')}.ts`);
const listings = new Map<string, TreeEntry[]>([
  ['', [{ name: 'big', path: 'big', type: 'dir' }]],
  ['big', names.map((path) => ({ name: path.slice(4), path, type: 'file' as const }))],
]);
const ws = fakeWorkspace(names);
const noop = () => {};

const small = fakeWorkspace(names.slice(0, 100));

async function mountOpen(workspace = ws): Promise<HTMLElement> {
  const view = render(<FileTree client={workspace.client} projectId="p" selectedPath="big/file-00000.ts" onOpenFile={noop} />);
  for (let i = 0; i < 200 && !view.container.querySelector('[data-path="big/file-00000.ts"]'); i++) await act(() => new Promise((r) => setTimeout(r, 0)));
  return view.container.querySelector('.ft-body') as HTMLElement;
}

/** One scroll step of 10 rows down (back to the top at the end) in a mounted tree. */
function scroller(body: HTMLElement, rows: number) {
  let top = 0;
  return () => {
    top = (top + 240) % Math.max(240, 24 * (rows - 40));
    body.scrollTop = top;
    act(() => void body.dispatchEvent(new Event('scroll')));
  };
}

describe('a folder of 10,000 entries against one of 100', () => {
  pairedBench(
    'first paint of a folder listing, 10,000 entries against 100',
    {
      name: '10,000 entries',
      run: async () => {
        await mountOpen(ws);
        cleanup();
      },
    },
    {
      name: '100 entries',
      run: async () => {
        await mountOpen(small);
        cleanup();
      },
    },
    { rounds: 7, warmup: 1, goal: 2 },
  );

  let bigStep: (() => void) | null = null;
  let smallStep: (() => void) | null = null;
  pairedBench(
    'one scroll step in a folder listing, 10,000 entries against 100',
    { name: '10,000 entries', run: () => bigStep!(), before: async () => void (bigStep ??= scroller(await mountOpen(ws), COUNT)), repeat: 20 },
    { name: '100 entries', run: () => smallStep!(), before: async () => void (smallStep ??= scroller(await mountOpen(small), 100)), repeat: 20 },
    { rounds: 9, warmup: 1, goal: 1.5 },
  );
});

describe('a folder of 10,000 entries', () => {
  bench('visibleRows', () => {
    visibleRows(listings, new Set(['', 'big']), new Set());
  });

  bench(
    'first paint of the listing (mount, list, rows in the document)',
    async () => {
      await mountOpen();
      cleanup();
    },
    { iterations: 20 },
  );

  let body: HTMLElement | null = null;
  let top = 0;
  bench(
    'one scroll step of 10 rows',
    () => {
      top = (top + 240) % (24 * (COUNT - 100));
      body!.scrollTop = top;
      act(() => void body!.dispatchEvent(new Event('scroll')));
    },
    {
      setup: async () => {
        body = await mountOpen();
      },
      teardown: () => cleanup(),
    },
  );
});
