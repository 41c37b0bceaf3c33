import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient } from '../../lib/node';
import { DEFAULT_CONSOLE_LABELS as L, formatLabel } from '../../ui/labels';
import { GitDiffView } from './GitDiffView';
import { GitPanel } from './GitPanel';

function fakeGit(overrides: Record<string, unknown> = {}) {
  const mock = {
    gitRepos: vi.fn(async () => ({ repos: [{ path: '', name: 'w' }] })),
    gitStatus: vi.fn(async () => ({ entries: [{ file: 'a.txt', status: ' M', index: ' ', worktree: 'M' }] })),
    gitRefs: vi.fn(async () => ({ current: 'main', detached: false, local: [{ name: 'main', current: true }], remote: [], tags: [] })),
    gitBranches: vi.fn(async () => ({ current: 'main', branches: ['main'] })),
    gitLog: vi.fn(async () => ({ commits: [] })),
    gitStage: vi.fn(async () => ({ ok: true, stdout: '' })),
    gitUnstage: vi.fn(async () => ({ ok: true, stdout: '' })),
    gitCommitMessage: vi.fn(async () => ({ message: 'Update a.txt' })),
    gitFetch: vi.fn(async () => ({ ok: true })),
    ...overrides,
  };
  return { client: mock as unknown as NodeClient, mock };
}

const panel = (client: NodeClient) => render(<GitPanel client={client} projectId="p" onOpenDiff={() => undefined} onOpenCommit={() => undefined} />);
const button = (action: string) => document.querySelector<HTMLButtonElement>(`[data-action="${action}"]`);

afterEach(cleanup);

describe('GitPanel', () => {
  it('runs one operation at a time and reads its answer', async () => {
    let finish: (v: unknown) => void = () => undefined;
    const { client, mock } = fakeGit({ gitStage: vi.fn(() => new Promise((r) => (finish = r))) });
    panel(client);
    await screen.findByText('a.txt');
    fireEvent.click(button('stage-all')!);
    // While it runs every operation control waits (a row's own buttons say so but keep the focus).
    for (const a of ['stage-all', 'unstage-all', 'pull', 'push', 'fetch', 'new-branch']) expect(button(a)!.disabled).toBe(true);
    expect(button('stage')!.getAttribute('aria-disabled')).toBe('true');
    await act(async () => finish({ ok: true, stdout: 'staged a.txt\nsecond line' }));
    expect((await screen.findByTestId('git-notice')).textContent).toBe('staged a.txt');
    expect(button('stage-all')!.disabled).toBe(false);
    expect(mock.gitStatus).toHaveBeenCalledTimes(2);

    mock.gitUnstage.mockResolvedValueOnce({ ok: false, stdout: '', error: '' } as never);
    fireEvent.click(button('unstage-all')!);
    expect((await screen.findByTestId('git-error')).textContent).toBe(L.gitOpFailed);
  });

  it('turns off what an older node lacks', async () => {
    const { client } = fakeGit({
      gitCommitMessage: vi.fn(async () => {
        throw new Error('Unknown command: git.commit_message');
      }),
      gitFetch: vi.fn(async () => ({ ok: false, error: '未知指令 git.fetch' })),
      gitLog: vi.fn(async () => {
        throw new Error('HTTP 404');
      }),
    });
    panel(client);
    await screen.findByText('a.txt');
    fireEvent.click(button('ai-message')!);
    await waitFor(() => expect(button('ai-message')).toBeNull());
    expect(screen.getByTestId('git-error').textContent).toBe(L.gitNodeTooOld);
    fireEvent.click(button('fetch')!);
    await waitFor(() => expect(button('fetch')!.disabled).toBe(true));
    expect(button('fetch')!.title).toBe(L.gitNodeTooOld);
    // A node without history loses the tab and goes back to the changes.
    fireEvent.click(document.querySelector('[data-tab="history"]')!);
    await waitFor(() => expect(document.querySelector('[data-tab="history"]')).toBeNull());
    expect(screen.getByTestId('git-changes')).toBeTruthy();
  });

  it('the history is one Tab stop: the arrows walk the commits, Enter opens one', async () => {
    const commits = ['c1', 'c2', 'c3'].map((hash, i) => ({ hash, subject: 'Change ' + i, author: 'E2E', date: '2026-01-0' + (i + 1) }));
    const { client } = fakeGit({ gitLog: vi.fn(async () => ({ commits })) });
    const opened: string[] = [];
    render(<GitPanel client={client} projectId="p" onOpenDiff={() => undefined} onOpenCommit={(hash) => opened.push(hash)} />);
    await screen.findByText('a.txt');
    fireEvent.click(document.querySelector('[data-tab="history"]')!);
    const list = await screen.findByRole('list', { name: L.gitHistory });
    await screen.findByText('Change 2');
    const rows = () => Array.from(list.querySelectorAll<HTMLButtonElement>('button'));
    expect(rows().map((b) => b.tabIndex)).toEqual([0, -1, -1]);
    rows()[0]!.focus();
    fireEvent.keyDown(document.activeElement!, { key: 'End' });
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp' });
    expect((document.activeElement as HTMLElement).dataset.hash).toBe('c2');
    // A button: Enter is its click.
    fireEvent.click(document.activeElement!);
    expect(opened).toEqual(['c2']);
  });

  it('the changes are one Tab stop: arrows walk the files, Enter opens a diff, Space stages or unstages', async () => {
    const entries = [
      { file: 'a.txt', status: ' M', index: ' ', worktree: 'M' },
      { file: 'b.txt', status: 'M ', index: 'M', worktree: ' ' },
      { file: 'new.txt', status: '??', index: '?', worktree: '?' },
    ];
    const { client, mock } = fakeGit({ gitStatus: vi.fn(async () => ({ entries })) });
    const opened: string[] = [];
    render(<GitPanel client={client} projectId="p" activePath="b.txt" onOpenDiff={(path) => opened.push(path)} onOpenCommit={() => undefined} />);
    const list = await screen.findByRole('list', { name: L.gitChanges });
    await screen.findByText('new.txt');
    // Named for a screen reader: the file with its status in words, each button with its file.
    expect(screen.getByRole('button', { name: `${L.gitStatusUntracked} new.txt` })).toBeTruthy();
    expect(screen.getByRole('button', { name: formatLabel(L.gitStageFile, { name: 'a.txt' }) })).toBeTruthy();
    expect(screen.getByRole('button', { name: formatLabel(L.gitUnstageFile, { name: 'b.txt' }) })).toBeTruthy();
    expect(list.querySelector('[data-file="b.txt"] .cq-git-code')!.getAttribute('title')).toBe(L.gitStatusModified + '（' + L.gitStaged + '）');
    // One stop, on the file whose diff is in front.
    const stops = () => Array.from(list.querySelectorAll<HTMLButtonElement>('button')).filter((b) => b.tabIndex === 0);
    expect(stops().map((b) => b.closest('li')!.dataset.file)).toEqual(['b.txt']);
    const focusedFile = () => (document.activeElement as HTMLElement).closest('li')?.dataset.file;
    stops()[0]!.focus();
    fireEvent.keyDown(document.activeElement!, { key: 'Home' });
    expect(focusedFile()).toBe('a.txt');
    // Space stages a file with unstaged changes; the focus stays on it while the status is read again.
    fireEvent.keyDown(document.activeElement!, { key: ' ' });
    await waitFor(() => expect(mock.gitStatus).toHaveBeenCalledTimes(2));
    expect(mock.gitStage).toHaveBeenCalledWith('p', ['a.txt'], undefined);
    await waitFor(() => expect(button('stage-all')!.disabled).toBe(false));
    expect(focusedFile()).toBe('a.txt');
    // Space unstages a file staged whole; the arrows go down the list and along a row.
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    fireEvent.keyDown(document.activeElement!, { key: ' ' });
    await waitFor(() => expect(mock.gitUnstage).toHaveBeenCalledWith('p', ['b.txt'], undefined));
    await waitFor(() => expect(button('stage-all')!.disabled).toBe(false));
    fireEvent.keyDown(document.activeElement!, { key: 'End' });
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowRight' });
    expect((document.activeElement as HTMLElement).getAttribute('aria-label')).toBe(formatLabel(L.gitStageFile, { name: 'new.txt' }));
    expect(stops()).toEqual([document.activeElement]);
    // The file's own button opens its diff (Enter is a button's click).
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowLeft' });
    fireEvent.click(document.activeElement!);
    expect(opened).toEqual(['new.txt']);
  });

  it('a slow node answering for the project shown before is not heard after a switch', async () => {
    // Each call waits until the test lets it answer, so the two projects' answers can come in any order.
    const pending: Array<{ op: string; project: string; answer: () => void }> = [];
    const slow = (op: string, answerFor: (project: string) => unknown) =>
      vi.fn((project: string) => new Promise((resolve) => pending.push({ op, project, answer: () => resolve(answerFor(project)) })));
    const answer = async (op: string, project: string) => {
      const i = pending.findIndex((p) => p.op === op && p.project === project);
      expect(i, `${op} of ${project} asked`).toBeGreaterThanOrEqual(0);
      await act(async () => pending.splice(i, 1)[0]!.answer());
    };
    const { client, mock } = fakeGit({
      gitRepos: slow('repos', (p) => ({ repos: [{ path: '', name: p }, { path: 'lib-' + p, name: 'lib-' + p }] })),
      gitStatus: slow('status', (p) => ({ entries: [{ file: p + '.txt', status: '??', index: '?', worktree: '?' }] })),
      gitRefs: slow('refs', (p) => ({ current: 'branch-' + p, local: [{ name: 'branch-' + p, current: true }] })),
      gitStage: slow('stage', () => ({ ok: true, stdout: 'staged in the old project' })),
    });
    const props = { client, onOpenDiff: () => undefined, onOpenCommit: () => undefined };
    const { rerender } = render(<GitPanel {...props} projectId="old" />);
    await answer('repos', 'old');
    await answer('status', 'old');
    await answer('refs', 'old');
    await screen.findByText('old.txt');
    // An operation of the old project is still under way when the user switches.
    fireEvent.click(button('stage')!);
    const repoBefore = mock.gitRepos.mock.calls.length;
    rerender(<GitPanel {...props} projectId="new" />);
    await waitFor(() => expect(mock.gitRepos.mock.calls.length).toBe(repoBefore + 1));
    // The new project's repositories come first and start its status; the old ones come last.
    await answer('repos', 'new');
    await answer('stage', 'old');
    await answer('status', 'new');
    await answer('refs', 'new');
    for (const op of ['repos', 'status', 'refs'] as const) {
      while (pending.some((p) => p.op === op && p.project === 'old')) await answer(op, 'old');
    }
    expect(screen.getByText('new.txt')).toBeTruthy();
    expect(screen.queryByText('old.txt')).toBeNull();
    expect(screen.getByTestId('git-branch').textContent).toBe('branch-new');
    expect(Array.from(screen.getByTestId('git-repo').querySelectorAll('option')).map((o) => o.value)).toEqual(['', 'lib-new']);
    expect(screen.queryByTestId('git-notice')).toBeNull();
    // No call for the old project was started after the switch.
    expect(pending).toEqual([]);
  });

  it('the commit box keeps its text across the history tab, and a key in it writes nothing back into the box', async () => {
    const { client } = fakeGit();
    panel(client);
    await screen.findByText('a.txt');
    const box = () => screen.getByTestId('git-message') as HTMLTextAreaElement;
    fireEvent.change(box(), { target: { value: 'F' } });
    // The panel has drawn again (the commit button turned on) with a text in the box.
    await waitFor(() => expect(button('commit')!.disabled).toBe(false));
    const writes = vi.spyOn(HTMLTextAreaElement.prototype, 'defaultValue', 'set');
    try {
      fireEvent.change(box(), { target: { value: 'Fix' } });
      expect(writes).not.toHaveBeenCalled();
    } finally {
      writes.mockRestore();
    }
    fireEvent.click(document.querySelector('[data-tab="history"]')!);
    fireEvent.click(document.querySelector('[data-tab="changes"]')!);
    expect(box().value).toBe('Fix');
    expect(button('commit')!.disabled).toBe(false);
  });

  it('says so when the folder is no repository', async () => {
    const { client } = fakeGit({ gitStatus: vi.fn(async () => ({ entries: [], error: 'fatal: 不是 git 仓库 (或任何父目录)' })) });
    panel(client);
    expect(await screen.findByText(L.gitNotRepo)).toBeTruthy();
  });

  it('an open diff tab reads its diff again after a commit in the panel and after its file changed', async () => {
    let notify: (n: unknown) => void = () => undefined;
    let version = 1;
    const { client, mock } = fakeGit({
      gitCommit: vi.fn(async () => {
        version++;
        return { ok: true, stdout: '[main abc] done' };
      }),
      gitDiff: vi.fn(async () => ({ diff: `diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n@@ -1 +1 @@\n-v${version}\n+v${version}x\n` })),
      subscribeNotify: vi.fn((l: (n: unknown) => void) => {
        notify = l;
        return () => undefined;
      }),
    });
    render(
      <>
        <GitPanel client={client} projectId="p" onOpenDiff={() => undefined} onOpenCommit={() => undefined} />
        <GitDiffView client={client} projectId="p" path="a.txt" />
      </>,
    );
    const shown = (text: string) => waitFor(() => expect(screen.getByTestId('git-diff-view').textContent).toContain(text));
    await shown('v1x');
    fireEvent.change(document.querySelector('textarea')!, { target: { value: 'done' } });
    fireEvent.click(button('commit')!);
    await shown('v2x');
    version = 3;
    act(() => notify({ kind: 'files_changed', projectId: 'p', data: { changes: [{ path: 'a.txt', size: 3, mtime: 't' }] } }));
    await shown('v3x');
    // Another file, or another project, leaves it alone.
    const calls = (mock as Record<string, ReturnType<typeof vi.fn>>).gitDiff!.mock.calls.length;
    act(() => notify({ kind: 'files_changed', projectId: 'p', data: { changes: [{ path: 'b.txt', size: 3, mtime: 't' }] } }));
    act(() => notify({ kind: 'files_changed', projectId: 'q', data: { changes: [], under: '' } }));
    await waitFor(() => expect((mock as Record<string, ReturnType<typeof vi.fn>>).gitDiff!.mock.calls.length).toBe(calls));
  });
});
