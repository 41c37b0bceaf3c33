import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient, NodeNotification } from '../../lib/node';
import { DEFAULT_CONSOLE_LABELS as L } from '../../ui/labels';
import { INFO_NOTICE_MS } from './NoticeStack';
import { useConsoleNotices, type ConsoleNoticesOptions } from './useConsoleNotices';

const alerts = vi.hoisted(() => [] as unknown[]);
vi.mock('../../context/notify/attention', () => ({ notifyAttention: (e: unknown) => alerts.push(e) }));

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  alerts.length = 0;
});

function fakeClient() {
  const listeners = new Set<(n: NodeNotification) => void>();
  const client = {
    subscribeNotify: (l: (n: NodeNotification) => void) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
  } as unknown as NodeClient;
  return { client, notify: (n: NodeNotification) => act(() => listeners.forEach((l) => l(n))) };
}

let seen: ReturnType<typeof useConsoleNotices> | null = null;
function Host(props: ConsoleNoticesOptions) {
  seen = useConsoleNotices(props);
  return (
    <div>
      <input aria-label="field" />
      {seen.node}
    </div>
  );
}

const sessions = [{ sessionId: 'front', name: '前台' }, { sessionId: 'other', name: '另一个' }];
const chatTab = { id: 's:front', kind: 'session', ref: 'front' };

function paste(target: Element, files: File[]) {
  const event = new Event('paste', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', { value: { files, items: [], types: files.length ? ['Files'] : ['text/plain'] } });
  target.dispatchEvent(event);
  return event;
}

describe('console notices', () => {
  it('alerts for every chat but stacks notices only for chats not in front; opening one clears its chat', () => {
    const { client, notify } = fakeClient();
    const onOpenChat = vi.fn();
    render(<Host client={client} projectId="p" sessions={sessions} activeTab={chatTab} onOpenChat={onOpenChat} />);
    notify({ kind: 'approval_request', projectId: 'p', sessionId: 'front', data: { toolName: 'run_shell' } });
    expect(alerts).toEqual([{ kind: 'approval_request', title: L.notifyApprovalRequest, body: 'run_shell', tag: 'front:approval_request' }]);
    expect(document.querySelector('.cq-cn')).toBeNull();

    notify({ kind: 'question_asked', projectId: 'p', sessionId: 'other', data: { question: '继续吗？' } });
    notify({ kind: 'session_status', projectId: 'p', sessionId: 'other', data: {} });
    expect(alerts).toHaveLength(2);
    expect(seen!.attention).toEqual(new Set(['other']));
    const card = document.querySelector('.cq-cn[data-session="other"]')!;
    expect(card.textContent).toContain('另一个');
    expect(card.textContent).toContain('继续吗？');
    fireEvent.keyDown(card, { key: 'Enter' });
    expect(onOpenChat).toHaveBeenCalledWith('other');
    expect(document.querySelector('.cq-cn')).toBeNull();
  });

  it('closes info notices after 6 s unless hovered; warn notices stay', () => {
    vi.useFakeTimers();
    const { client, notify } = fakeClient();
    render(<Host client={client} projectId="p" sessions={sessions} activeTab={null} onOpenChat={() => {}} />);
    notify({ kind: 'turn_completed', sessionId: 'other', data: { summary: 'done' } });
    notify({ kind: 'approval_request', sessionId: 'x', data: {} });
    const info = document.querySelector('.cq-cn[data-kind="turn_completed"]')!;
    fireEvent.mouseEnter(info);
    act(() => void vi.advanceTimersByTime(INFO_NOTICE_MS * 2));
    expect(document.querySelector('.cq-cn[data-kind="turn_completed"]')).not.toBeNull();
    fireEvent.mouseLeave(info);
    act(() => void vi.advanceTimersByTime(INFO_NOTICE_MS - 1));
    expect(document.querySelector('.cq-cn[data-kind="turn_completed"]')).not.toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(document.querySelector('.cq-cn[data-kind="turn_completed"]')).toBeNull();
    expect(document.querySelector('.cq-cn[data-kind="approval_request"]')).not.toBeNull();
    fireEvent.click(screen.getByLabelText(L.notifyClose));
    expect(document.querySelector('.cq-cn')).toBeNull();
  });

  it('routes pasted files: the chat in front gets them, a file tab asks, an input keeps its own paste', async () => {
    const { client } = fakeClient();
    const image = new File(['x'], 'image.png', { type: 'image/png' });
    const { rerender } = render(<Host client={client} projectId="p" sessions={sessions} activeTab={chatTab} onOpenChat={() => {}} />);
    expect(paste(screen.getByLabelText('field'), [image]).defaultPrevented).toBe(false);
    expect(paste(document.body, [image]).defaultPrevented).toBe(true);
    await waitFor(() => expect(seen!.handoff?.target).toBe('s:front'));
    expect(seen!.handoff!.files[0]!.name).toMatch(/^screenshot_\d{8}-\d{6}_[0-9a-z]+\.png$/);

    rerender(<Host client={client} projectId="p" sessions={sessions} activeTab={null} onOpenChat={() => {}} />);
    paste(document.body, [image]);
    await waitFor(() => expect(seen!.handoff?.target).toBe('__entry'));

    rerender(<Host client={client} projectId="p" sessions={sessions} activeTab={{ id: 'f:a.ts', kind: 'file', ref: 'a.ts' }} onOpenChat={() => {}} />);
    paste(document.body, [new File(['r'], 'report.pdf', { type: 'application/pdf' })]);
    await screen.findByText(L.pasteFilesTitle);
    expect(screen.getByText('report.pdf')).toBeTruthy();
  });

  describe('the drop hint', () => {
    const drag = (type: string, target: EventTarget, init: DragEventInit = {}) => {
      const event = new Event(type, { bubbles: true, cancelable: true });
      Object.assign(event, { relatedTarget: init.relatedTarget ?? null });
      Object.defineProperty(event, 'dataTransfer', { value: { types: ['Files'], files: [], items: [], dropEffect: 'none' } });
      act(() => void target.dispatchEvent(event));
    };
    const hint = () => document.querySelector('.cq-cn-drop-hint');

    // A drop target of its own (the file tree) keeps its events from the page: it stops them on the way up.
    function ownTarget() {
      const el = document.body.appendChild(document.createElement('div'));
      for (const type of ['dragover', 'drop']) el.addEventListener(type, (e) => e.stopPropagation());
      return el;
    }

    it.each([
      ['dropped on a target that keeps the drop to itself', (el: Element) => drag('drop', el)],
      ['dropped on the page', () => drag('drop', document.body)],
      ['taken out of the window', () => drag('dragleave', document.body, { relatedTarget: null })],
    ])('goes once the drag is %s', (_, end) => {
      const { client } = fakeClient();
      render(<Host client={client} projectId="p" sessions={sessions} activeTab={null} onOpenChat={() => {}} />);
      const tree = ownTarget();
      drag('dragover', document.body);
      expect(hint()).not.toBeNull();
      // Over the tree the page hears nothing more of the drag.
      drag('dragover', tree);
      end(tree);
      expect(hint()).toBeNull();
      tree.remove();
    });
  });
});
