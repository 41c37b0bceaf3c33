import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient } from '../../lib/node';
import { RichComposer } from './Composer';
import { ReferencePicker, parentPath, sortEntries } from './ReferencePicker';

afterEach(cleanup);

const LISTINGS: Record<string, unknown> = {
  src: { entries: [
    { name: 'b.ts', path: 'src/b.ts', type: 'file', size: 2048 },
    { name: 'lib', path: 'src/lib', type: 'dir' },
    { name: 'a.ts', path: 'src/a.ts', type: 'file', size: 12 },
  ] },
  '': { entries: [{ name: 'src', path: 'src', type: 'dir' }] },
  'src/lib': { entries: [] },
};

function fakeClient() {
  return {
    listFiles: vi.fn(async (_p: string, path: string) => {
      if (path === 'gone') throw new Error('no such folder');
      return LISTINGS[path];
    }),
    readFile: vi.fn(async (_p: string, path: string) => ({ content: `text of ${path}`, size: 10 })),
  } as unknown as NodeClient;
}

const shownText = (text: string) => waitFor(() => expect(document.querySelector<HTMLTextAreaElement>('.cq-ref-viewer textarea')?.value).toBe(text));
const rows = () => Array.from(document.querySelectorAll('.cq-ref-row')).map((r) => r.textContent);

describe('ReferencePicker', () => {
  it('lists a folder (folders first, sizes), walks into a file and back, and up to the parent', async () => {
    const client = fakeClient();
    render(<ReferencePicker client={client} projectId="p" item={{ path: 'src', kind: 'dir' }} onClose={vi.fn()} />);
    expect(screen.getByRole('dialog').textContent).toContain('src/');
    await screen.findByText('a.ts');
    expect(rows()).toEqual(['lib', 'a.ts12 B', 'b.ts2.0 KB']);

    fireEvent.click(document.querySelector('.cq-ref-row[data-path="src/a.ts"]')!);
    await shownText('text of src/a.ts');
    fireEvent.click(document.querySelector('.cq-ref-back')!);
    await screen.findByText('a.ts');

    fireEvent.click(document.querySelector('.cq-ref-row[data-path="src/lib"]')!);
    expect(await screen.findByText(/./, { selector: '.cq-ref-empty' })).toBeTruthy();
    fireEvent.click(document.querySelector('.cq-ref-up')!);
    await screen.findByText('a.ts');
    fireEvent.click(document.querySelector('.cq-ref-up')!);
    await screen.findByText('src', { selector: '.cq-ref-name' });
    expect(document.querySelector('.cq-ref-up')).toBeNull(); // the root has no parent
  });

  it('shows a file chip as the file, without a back button, and a failed listing as its message', async () => {
    const client = fakeClient();
    render(<ReferencePicker client={client} projectId="p" item={{ path: 'src/b.ts', kind: 'file' }} onClose={vi.fn()} />);
    await shownText('text of src/b.ts');
    expect(document.querySelector('.cq-ref-back')).toBeNull();
    cleanup();
    render(<ReferencePicker client={client} projectId="p" item={{ path: 'gone', kind: 'dir' }} onClose={vi.fn()} />);
    expect((await screen.findByRole('alert')).textContent).toBe('no such folder');
  });

  it('orders and climbs paths', () => {
    expect(parentPath('a/b/c')).toBe('a/b');
    expect(parentPath('a')).toBe('');
    const sorted = sortEntries([
      { name: 'z', path: 'z', type: 'file' },
      { name: 'b', path: 'b', type: 'dir' },
      { name: 'a', path: 'a', type: 'file' },
    ]);
    expect(sorted.map((e) => e.name)).toEqual(['b', 'a', 'z']);
  });
});

describe('chips in the composer', () => {
  it('a click on a chip opens the viewer on its path; its remove mark drops the chip from the text', async () => {
    const client = {
      ...fakeClient(),
      getState: vi.fn(async () => ({ draft: 'see 目录:src ' })),
      setSessionDraft: vi.fn(async () => undefined),
      searchFiles: vi.fn(async () => []),
      getNodeLlm: vi.fn(async () => ({ providers: [] })),
      getConfig: vi.fn(async () => ({ models: [], hasApiKey: true })),
    } as unknown as NodeClient;
    render(
      <RichComposer
        client={client}
        projectId="p"
        sessionId="s1"
        status="idle"
        seed={null}
        contextUsage={null}
        height={null}
        onSend={vi.fn(async () => null)}
        onInterrupt={vi.fn()}
        onResume={vi.fn()}
      />,
    );
    const chip = await screen.findByTitle('src');
    fireEvent.click(chip);
    await screen.findByText('a.ts');
    expect(screen.getByRole('dialog').textContent).toContain('src/');
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.click(chip.querySelector('.cq-ref-remove')!);
    expect(document.querySelector('.cq-ref-chip')).toBeNull();
    expect(screen.getByRole('textbox').textContent).toBe('see ');
  });
});
