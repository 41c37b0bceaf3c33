import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_CONSOLE_LABELS as L } from '../../../ui/labels';
import type { SessionEvent } from '../../session/records';
import { reduceTimeline } from '../../timeline/reduceTimeline';
import type { TimelineItem } from '../../timeline/types';
import { TimelineList } from './TimelineList';

afterEach(cleanup);

type Step = [type: string, data?: Record<string, unknown>];
const items = (steps: Step[]): readonly TimelineItem[] =>
  reduceTimeline(
    null,
    steps.map(([type, data = {}], i): SessionEvent => ({ seq: i + 1, ts: new Date(Date.UTC(2025, 0, 1) + i * 1000).toISOString(), type, data })),
  ).items;

const kinds = (c: HTMLElement) => [...c.querySelectorAll('.cq-row')].map((r) => r.getAttribute('data-kind'));

describe('TimelineList', () => {
  it('says the chat is empty without rows', () => {
    render(<TimelineList items={[]} />);
    expect(screen.getByText(L.emptyChat)).toBeTruthy();
  });

  it('leaves out the running turn\'s replies, tools and plans, but not its messages and notices', () => {
    const turn = items([
      ['turn_start', { input: 'old' }],
      ['assistant_message', { text: 'old reply' }],
      ['turn_end'],
      ['turn_start', { input: 'new' }],
      ['assistant_delta', { text: 'thinking aloud' }],
      ['tool_proposed', { reqId: 'r', name: 'x' }],
      ['plan_proposed', { plan: 'p' }],
      ['queue_steering', { text: 'more' }],
      ['llm_retry', { attempt: 2, max: 5, reason: '429' }],
    ]);
    const { container, rerender } = render(<TimelineList items={turn} hideRunningDetail />);
    expect(kinds(container)).toEqual(['user', 'assistant', 'turnEnd', 'user', 'user', 'notice']);
    expect(container.querySelector('[data-code="llm_retry"]')?.textContent).toBe(L.tlNoticeRetry + '（2/5 · 429）');
    rerender(<TimelineList items={turn} />);
    expect(kinds(container)).toEqual(['user', 'assistant', 'turnEnd', 'user', 'assistant', 'tool', 'plan', 'user', 'notice']);
    expect(container.querySelectorAll('.cq-primary-reply')).toHaveLength(1);
    expect(container.querySelector('.cq-primary-reply')?.textContent).toContain('thinking aloud');
  });

  it('opens a streaming reasoning, leaves a complete one from history closed', () => {
    const live = items([['reasoning_delta', { text: 'hmm' }]]);
    const { container, rerender } = render(<TimelineList items={live} />);
    expect(container.querySelector('.cq-reasoning.cq-open .cq-plain')?.textContent).toBe('hmm');
    expect((container.querySelector('.cq-reasoning-head') as HTMLButtonElement).disabled).toBe(true);
    rerender(<TimelineList items={items([['reasoning_delta', { text: 'hmm' }], ['assistant_message', { text: 'ok' }]])} />);
    expect(container.querySelector('.cq-reasoning.cq-open')).not.toBeNull(); // seen streaming: stays open
    fireEvent.click(container.querySelector('.cq-reasoning-head')!);
    expect(container.querySelector('.cq-reasoning.cq-open')).toBeNull();

    cleanup();
    const history = render(<TimelineList items={items([['assistant_message', { text: 'ok', reasoning: 'why' }]])} />);
    expect(history.container.querySelector('.cq-reasoning.cq-open')).toBeNull();
    fireEvent.click(history.container.querySelector('.cq-reasoning-head')!);
    expect(history.container.querySelector('.cq-reasoning.cq-open .cq-md')?.textContent).toContain('why');
  });

  it('folds a long message and tells how much is hidden', () => {
    const text = Array.from({ length: 9 }, (_, i) => `line ${i}`).join('\n');
    const { container } = render(<TimelineList items={items([['turn_start', { input: text }]])} />);
    expect(container.querySelector('.cq-user-text')?.textContent).toBe(text.split('\n').slice(0, 6).join('\n'));
    const toggle = screen.getByText(L.tlUserShowAll + '（' + L.tlUserMoreLines.replace('{n}', '3') + '）');
    fireEvent.click(toggle);
    expect(container.querySelector('.cq-user-text')?.textContent).toBe(text);
    expect(screen.getByText(L.tlUserFold)).toBeTruthy();
  });

  it('shows a tool with its summary, status, duration and details', () => {
    const { container } = render(
      <TimelineList
        items={items([
          ['permission_required', { reqId: 'r', name: 'run_shell', arguments: { command: 'ls -la' }, reason: '需要确认' }],
          ['tool_finished', { reqId: 'r', status: 'ok', result_preview: 'a.txt', duration: 1500 }],
          ['tool_proposed', { reqId: 's', name: 'other', arguments: { a: 1 } }],
        ])}
      />,
    );
    const [shell, other] = [...container.querySelectorAll('[data-kind="tool"]')] as HTMLElement[];
    expect(shell!.className).toContain('cq-tool-approval');
    expect(shell!.querySelector('.cq-tool-summary')?.textContent).toBe('ls -la');
    expect(shell!.textContent).toContain(L.tlStatusOk);
    expect(shell!.textContent).toContain('1.5s');
    expect(shell!.querySelector('.cq-tool-reason')?.textContent).toBe('需要确认');
    fireEvent.click(shell!.querySelector('.cq-link-btn')!);
    expect([...shell!.querySelectorAll('pre')].map((p) => p.textContent)).toEqual(['{\n  "command": "ls -la"\n}', 'a.txt']);
    expect(other!.querySelector('.cq-tool-summary')?.textContent).toBe('{"a":1}');
  });

  it('offers the balance on a balance error and the retry on the retry target only', () => {
    const onShowBalance = vi.fn();
    const onRetry = vi.fn();
    const rows = items([
      ['turn_start', { input: 'go' }],
      ['error', { error: 'first' }],
      ['error', { error: '余额不足，需要约 3.5 元' }],
    ]);
    const { container } = render(<TimelineList items={rows} onShowBalance={onShowBalance} onRetry={onRetry} retryNoticeId={3} />);
    const notices = [...container.querySelectorAll('[data-code="error"]')] as HTMLElement[];
    expect(notices[0]!.querySelector('button')).toBeNull();
    fireEvent.click(screen.getByText(L.tlViewBalance));
    expect(onShowBalance).toHaveBeenCalledWith(3.5);
    fireEvent.click(screen.getByText(L.tlRetry));
    expect(onRetry).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['completed', L.tlStatusOk, 'cq-turnend-completed'],
    ['error', L.tlStatusError, 'cq-turnend-error'],
    ['interrupted', L.tlStatusInterrupted, 'cq-turnend-interrupted'],
    ['stopped', 'stopped', 'cq-turnend-other'],
    ['weird', 'weird', 'cq-turnend-other'],
  ])('a turn that ended %s reads %s', (status, text, cls) => {
    const onOpenFile = vi.fn();
    const { container } = render(
      <TimelineList items={items([['turn_start'], ['turn_end', { status, produced_files: ['out/a.md'] }]])} onOpenFile={onOpenFile} />,
    );
    const row = container.querySelector('[data-kind="turnEnd"]') as HTMLElement;
    expect(row.querySelector('.cq-turnend-status')?.textContent).toBe(text);
    expect(row.className).toContain(cls);
    fireEvent.click(screen.getByText('out/a.md'));
    expect(onOpenFile).toHaveBeenCalledWith('out/a.md');
  });

  it('writes compaction notices with their numbers', () => {
    const { container } = render(
      <TimelineList
        items={items([
          ['compacting', { tokens: 131000, contextWindow: 128000, outboundMessages: 42, estimated: true }],
          ['compacted', { messagesBefore: 42, messagesAfter: 6, method: 'trimmed' }],
        ])}
      />,
    );
    const [start, done] = [...container.querySelectorAll('[data-kind="notice"]')];
    expect(start!.textContent).toBe(L.tlNoticeCompacting + '（已用 ~131K / 128K · 42 条消息）');
    expect(done!.textContent).toBe(L.tlNoticeCompacted + '42 → 6 tokens（截断旧消息）');
  });
});
