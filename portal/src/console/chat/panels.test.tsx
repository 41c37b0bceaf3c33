import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_CONSOLE_LABELS as L } from '../../ui/labels';
import { RunStatusBar } from './RunStatusBar';
import { ShellTasksPanel } from './ShellTasksPanel';
import { fakeChatClient } from './testing/fakeClient';
import { TodoPanel } from './TodoPanel';

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const task = (id: string, running = true, duration_ms = 2_000) => ({ task_id: id, command: `sleep ${id}`, status: running ? 'running' : 'exited', running, duration_ms });

describe('ShellTasksPanel', () => {
  it('lists the running tasks, follows the node\'s notifications for its project, and stops a task', async () => {
    const fake = fakeChatClient();
    fake.mock.listShellTasks.mockResolvedValue([task('1'), task('2', false)]);
    const { container } = render(<ShellTasksPanel client={fake.client} projectId="p1" />);
    await waitFor(() => expect(container.querySelector('.cq-shell-head')?.textContent).toBe(L.shellTasks + '(1)'));
    fireEvent.click(container.querySelector('.cq-shell-head')!);
    expect(container.querySelector('.cq-shell-cmd')?.textContent).toBe('sleep 1');
    expect(container.querySelector('.cq-shell-task .cq-muted')?.textContent).toMatch(/^2\.\ds$/);

    act(() => fake.notify({ kind: 'shell_tasks_changed', data: { projectId: 'other', tasks: [] } }));
    expect(container.querySelectorAll('.cq-shell-task')).toHaveLength(1);
    act(() => fake.notify({ kind: 'shell_tasks_changed', data: { tasks: [task('1'), task('3', true, 65_000)] } }));
    expect([...container.querySelectorAll('.cq-shell-cmd')].map((e) => e.textContent)).toEqual(['sleep 1', 'sleep 3']);
    // A pushed task shows its time like a listed one.
    expect(container.querySelectorAll('.cq-shell-task .cq-muted')[1]?.textContent).toBe('1m5s');

    fireEvent.click(container.querySelectorAll('.cq-shell-task button')[1]!);
    expect(fake.mock.killShellTask).toHaveBeenCalledWith('p1', '3');
    expect(container.querySelectorAll('.cq-shell-task')).toHaveLength(1);
  });

  it('reports a failed stop and shows the task again', async () => {
    const fake = fakeChatClient();
    fake.mock.listShellTasks.mockResolvedValue([task('1')]);
    fake.mock.killShellTask.mockRejectedValueOnce(new Error('permission denied'));
    const { container } = render(<ShellTasksPanel client={fake.client} projectId="p1" />);
    await waitFor(() => expect(container.querySelector('.cq-shell-head')).not.toBeNull());
    fireEvent.click(container.querySelector('.cq-shell-head')!);
    fireEvent.click(screen.getByText(L.shellTaskKill));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe(L.actionFailed + ': permission denied'));
    await waitFor(() => expect(container.querySelectorAll('.cq-shell-task')).toHaveLength(1));
    expect(fake.mock.listShellTasks).toHaveBeenCalledTimes(2);
  });

  it('reads the list again when the connection comes back', async () => {
    const fake = fakeChatClient();
    const view = render(<ShellTasksPanel client={fake.client} projectId="p1" connected={false} />);
    await waitFor(() => expect(fake.mock.listShellTasks).toHaveBeenCalledTimes(1));
    view.rerender(<ShellTasksPanel client={fake.client} projectId="p1" connected />);
    await waitFor(() => expect(fake.mock.listShellTasks).toHaveBeenCalledTimes(2));
  });
});

describe('TodoPanel', () => {
  const state = (statuses: string[]) => ({
    seq: 1,
    ts: '',
    todos: statuses.map((status, i) => ({ content: `t${i}`, status: status as 'pending' | 'in_progress' | 'done' })),
  });

  function mountInArea(ui: React.ReactElement, width = 800) {
    const area = document.createElement('div');
    Object.defineProperty(area, 'clientWidth', { value: width });
    Object.defineProperty(area, 'clientHeight', { value: 600 });
    document.body.appendChild(area);
    vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockReturnValue(260);
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(200);
    return render(ui, { container: area });
  }

  // jsdom has no pointer events: a mouse event with the pointer's members stands in.
  class TestPointerEvent extends MouseEvent {
    pointerId: number;
    pointerType: string;
    constructor(type: string, init: PointerEventInit = {}) {
      super(type, init);
      this.pointerId = init.pointerId ?? 0;
      this.pointerType = init.pointerType ?? 'mouse';
    }
  }
  beforeEach(() => vi.stubGlobal('PointerEvent', TestPointerEvent));
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  it('shows the progress and toggles; nothing without items', () => {
    const { container, rerender } = render(<TodoPanel state={state(['done', 'in_progress', 'pending'])} />);
    expect(container.querySelector('.cq-todo-head')?.textContent).toContain('1/3 已完成');
    expect(container.querySelector('.cq-todo-head .cq-live-dot')).not.toBeNull();
    fireEvent.click(container.querySelector('.cq-todo-head')!);
    expect(container.querySelector('.cq-todo-list')).toBeNull();
    rerender(<TodoPanel state={state([])} />);
    expect(container.querySelector('.cq-todo')).toBeNull();
    rerender(<TodoPanel state={state(['pending'])} />);
    expect(container.querySelector('.cq-todo-list')).not.toBeNull(); // a list that appears opens
  });

  it('is dragged inside the chat area, remembers where, and a drag is no click', () => {
    const onLane = vi.fn();
    const { container } = mountInArea(<TodoPanel state={state(['pending'])} onLane={onLane} />);
    const panel = container.querySelector('.cq-todo') as HTMLElement;
    expect([panel.style.left, panel.style.top]).toEqual(['528px', '12px']);
    expect(onLane).toHaveBeenLastCalledWith({ side: 'right', width: 284 });
    const head = container.querySelector('.cq-todo-head')!;
    fireEvent.pointerDown(head, { pointerId: 1, clientX: 600, clientY: 30, button: 0, pointerType: 'mouse' });
    fireEvent.pointerMove(head, { pointerId: 1, clientX: 602, clientY: 32, pointerType: 'mouse' });
    expect(panel.className).not.toContain('cq-dragging');
    fireEvent.pointerMove(head, { pointerId: 1, clientX: 900, clientY: 130, pointerType: 'mouse' });
    expect(panel.className).toContain('cq-dragging');
    fireEvent.pointerUp(head, { pointerId: 1, clientX: 900, clientY: 130, pointerType: 'mouse' });
    fireEvent.click(head);
    expect(container.querySelector('.cq-todo-list')).not.toBeNull();
    // Past the right edge: back in its lane, a margin from the edge, as low as it was let go.
    expect([panel.style.left, panel.style.top]).toEqual(['528px', '112px']);
    expect(JSON.parse(localStorage.getItem('vyagent.console.todoPos')!)).toEqual({ x: 528, y: 112 });

    // Let go in the left half: the lane moves to the left side.
    fireEvent.pointerDown(head, { pointerId: 2, clientX: 600, clientY: 130, button: 0, pointerType: 'mouse' });
    fireEvent.pointerMove(head, { pointerId: 2, clientX: 200, clientY: 130, pointerType: 'mouse' });
    fireEvent.pointerUp(head, { pointerId: 2, clientX: 200, clientY: 130, pointerType: 'mouse' });
    expect(panel.style.left).toBe('12px');
    expect(onLane).toHaveBeenLastCalledWith({ side: 'left', width: 284 });

    cleanup();
    expect(onLane).toHaveBeenLastCalledWith(null);
    const again = mountInArea(<TodoPanel state={state(['pending'])} />);
    const moved = again.container.querySelector('.cq-todo') as HTMLElement;
    expect([moved.style.left, moved.style.top]).toEqual(['12px', '112px']);
  });

  it('docks above the messages where no lane beside them leaves 360 px', () => {
    const onLane = vi.fn();
    const { container } = mountInArea(<TodoPanel state={state(['pending'])} onLane={onLane} />, 600);
    const panel = container.querySelector('.cq-todo') as HTMLElement;
    expect(panel.className).toContain('cq-todo-docked');
    expect(panel.style.left).toBe('');
    expect(onLane).toHaveBeenLastCalledWith(null);
  });

  it('ignores a stored position that is not two numbers', () => {
    localStorage.setItem('vyagent.console.todoPos', '{"x":"a","y":3}');
    const { container } = mountInArea(<TodoPanel state={state(['pending'])} />);
    expect((container.querySelector('.cq-todo') as HTMLElement).style.left).toBe('528px');
  });
});

describe('RunStatusBar', () => {
  it('names the phase, counts the time since the turn began, and offers the detail toggle', () => {
    vi.useFakeTimers();
    vi.setSystemTime(Date.UTC(2025, 0, 1, 9, 0, 5));
    const toggle = vi.fn();
    const since = new Date(Date.UTC(2025, 0, 1, 9, 0, 0)).toISOString();
    const { container, rerender } = render(<RunStatusBar phase={{ kind: 'thinking', since, model: 'm1' }} detailShown={false} onToggleDetail={toggle} />);
    expect(container.querySelector('.cq-runbar-text')?.textContent).toBe('m1 思考中');
    expect(container.querySelector('.cq-runbar-elapsed')?.textContent).toBe('已用时 5.0s');
    act(() => void vi.advanceTimersByTime(2_000));
    expect(container.querySelector('.cq-runbar-elapsed')?.textContent).toBe('已用时 7.0s');
    fireEvent.click(screen.getByText(L.runDetailShow));
    expect(toggle).toHaveBeenCalled();
    rerender(
      <RunStatusBar
        phase={{ kind: 'compacting', since, compact: { kind: 'start', trigger: 'overflow', tokens: 131000, contextWindow: 128000, estimated: true } }}
        detailShown={false}
      />,
    );
    expect(container.querySelector('.cq-runbar-text')?.textContent).toBe(L.runCompactingOverflow);
    expect(container.textContent).toContain('~131K / 128K');
    expect(screen.queryByText(L.runDetailShow)).toBeNull();
    rerender(<RunStatusBar phase={null} detailShown={false} />);
    expect(container.querySelector('.cq-runbar')).toBeNull();
  });
});
