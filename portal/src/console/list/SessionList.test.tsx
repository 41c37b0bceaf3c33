import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SessionList, type SessionListProps } from './SessionList';
import { orderSessions } from './sessionOrder';

afterEach(cleanup);

const now = Date.now();
const ago = (ms: number) => new Date(now - ms).toISOString();
const MINUTE = 60_000;
const WEEK = 7 * 24 * 60 * MINUTE;

describe('chat list order', () => {
  it.each([
    {
      name: 'a pinned chat saved a week ago stands above an unpinned one saved a minute ago',
      sessions: [
        { sessionId: 'fresh', savedAt: ago(MINUTE) },
        { sessionId: 'old-pinned', savedAt: ago(WEEK) },
      ],
      pinned: ['old-pinned'],
      want: ['old-pinned', 'fresh'],
    },
    {
      name: 'pinned chats among themselves by time, not by pinning order; equal times and undated keep their places',
      sessions: [
        { sessionId: 'p-old', savedAt: ago(WEEK) },
        { sessionId: 'u-undated' },
        { sessionId: 'u-same-1', savedAt: ago(MINUTE) },
        { sessionId: 'p-new', savedAt: ago(MINUTE) },
        { sessionId: 'u-same-2', savedAt: ago(MINUTE) },
        { sessionId: 'u-bad', savedAt: 'yesterday' },
      ],
      pinned: ['p-old', 'p-new'],
      want: ['p-new', 'p-old', 'u-same-1', 'u-same-2', 'u-undated', 'u-bad'],
    },
  ])('$name', ({ sessions, pinned, want }) => {
    expect(orderSessions(sessions, pinned).map((s) => s.sessionId)).toEqual(want);
  });

  it('searches names ignoring case', () => {
    const sessions = [{ sessionId: 'a', name: 'Build the Site' }, { sessionId: 'b', name: 'notes' }, { sessionId: 'c' }];
    expect(orderSessions(sessions, [], '  SITE ').map((s) => s.sessionId)).toEqual(['a']);
  });
});

function setup(extra: Partial<SessionListProps> = {}) {
  const props: SessionListProps = {
    sessions: [
      { sessionId: 's1', name: 'Report', status: 'completed', savedAt: ago(MINUTE) },
      { sessionId: 's2', name: '', status: 'waiting_approval', savedAt: ago(WEEK) },
    ],
    selectedId: 's1',
    onSelect: vi.fn(),
    onCreate: vi.fn(),
    onDelete: vi.fn(),
    onRename: vi.fn(),
    pinnedIds: ['s2'],
    onTogglePin: vi.fn(),
    onPick: vi.fn(),
    attentionIds: new Set(['s2']),
    ...extra,
  };
  render(<SessionList {...props} />);
  const row = (id: string) => document.querySelector(`.cq-session-item[data-session-id="${id}"]`)!.closest('li') as HTMLElement;
  return { props, row };
}

describe('SessionList', () => {
  it('shows pinned first with marks; a click selects then picks, the entry buttons do not select', () => {
    const { props, row } = setup();
    const items = Array.from(document.querySelectorAll('.cq-session-item'));
    expect(items.map((el) => el.getAttribute('data-session-id'))).toEqual(['s2', 's1']);
    expect(within(row('s2')).getByText('新对话')).toBeTruthy();
    expect(items[0].hasAttribute('data-attention')).toBe(true);
    expect(items[1].classList.contains('cq-session-active')).toBe(true);

    fireEvent.click(within(row('s2')).getByRole('button', { name: '取消置顶' }));
    expect(props.onTogglePin).toHaveBeenCalledWith('s2');
    expect(props.onSelect).not.toHaveBeenCalled();

    fireEvent.click(items[1]);
    expect(props.onSelect).toHaveBeenCalledWith('s1');
    expect(props.onPick).toHaveBeenCalledWith('s1');
  });

  it('renames only to a new name: unchanged and blank names call nothing', async () => {
    const { props, row } = setup();
    const rename = async (to: string, submit: 'click' | 'ctrl-enter' = 'click') => {
      fireEvent.click(within(row('s1')).getByRole('button', { name: '改名' }));
      const field = screen.getByRole('dialog').querySelector('textarea')!;
      expect(field.value).toBe('Report');
      fireEvent.change(field, { target: { value: to } });
      if (submit === 'ctrl-enter') fireEvent.keyDown(field, { key: 'Enter', ctrlKey: true });
      else fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: '保存' }));
      if (to.trim() !== '') await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    };

    await rename('Report');
    await rename('  Report  ', 'ctrl-enter');
    expect(props.onRename).not.toHaveBeenCalled();

    await rename('   ', 'ctrl-enter');
    // Blanks cannot be saved: the dialog stays with its save button off.
    const save = within(screen.getByRole('dialog')).getByRole('button', { name: '保存' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: '取消' }));
    expect(props.onRename).not.toHaveBeenCalled();

    await rename(' Weekly report ');
    expect(props.onRename).toHaveBeenCalledTimes(1);
    expect(props.onRename).toHaveBeenCalledWith('s1', 'Weekly report');
  });

  it('deletes after a confirmation that names the chat', () => {
    const { props, row } = setup();
    fireEvent.click(within(row('s2')).getByRole('button', { name: '删除' }));
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('「新对话」');
    fireEvent.click(within(dialog).getByRole('button', { name: '删除' }));
    expect(props.onDelete).toHaveBeenCalledWith('s2');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('searches from the head and tells an empty search from an empty list', () => {
    const { props } = setup();
    fireEvent.click(screen.getByRole('button', { name: '搜索对话' }));
    const field = screen.getByRole('searchbox');
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: 'REP' } });
    expect(Array.from(document.querySelectorAll('.cq-session-item')).map((el) => el.getAttribute('data-session-id'))).toEqual(['s1']);
    fireEvent.change(field, { target: { value: 'zzz' } });
    expect(document.querySelector('.cq-sessions-empty')!.textContent).toBe('无匹配结果');
    fireEvent.click(screen.getByRole('button', { name: '新建对话' }));
    expect(props.onCreate).toHaveBeenCalled();
    cleanup();
    setup({ sessions: [] });
    expect(document.querySelector('.cq-sessions-empty')!.textContent).toBe('选择或新建会话开始对话');
  });
});

describe('chat list by keyboard', () => {
  it('is one Tab stop, starting on the open chat; arrows walk the chats and along each row', () => {
    const sessions = ['a', 'b', 'c'].map((id, i) => ({ sessionId: id, name: 'chat ' + id, savedAt: ago((i + 1) * MINUTE) }));
    const onSelect = vi.fn();
    render(
      <SessionList sessions={sessions} selectedId="b" onSelect={onSelect} onCreate={() => {}} onDelete={() => {}} onRename={() => {}} pinnedIds={[]} onTogglePin={() => {}} />,
    );
    const list = document.querySelector('.cq-session-list')!;
    const stops = () => Array.from(list.querySelectorAll<HTMLElement>('button')).filter((b) => b.tabIndex === 0);
    expect(stops().map((b) => b.dataset.sessionId)).toEqual(['b']);
    const key = (k: string) => fireEvent.keyDown(document.activeElement!, { key: k });
    stops()[0]!.focus();
    key('ArrowDown');
    expect((document.activeElement as HTMLElement).dataset.sessionId).toBe('c');
    key('ArrowRight');
    expect(document.activeElement?.classList.contains('cq-session-pin')).toBe(true);
    key('ArrowUp');
    // The same button of the row above.
    expect(document.activeElement?.closest('li')?.querySelector('.cq-session-item')?.getAttribute('data-session-id')).toBe('b');
    expect(document.activeElement?.classList.contains('cq-session-pin')).toBe(true);
    key('Home');
    expect((document.activeElement as HTMLElement).dataset.sessionId).toBe('a');
    expect(stops()).toEqual([document.activeElement]);
    fireEvent.click(document.activeElement!);
    expect(onSelect).toHaveBeenCalledWith('a');
  });
});
