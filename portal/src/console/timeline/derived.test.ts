import { describe, expect, it } from 'vitest';
import { DEFAULT_CONSOLE_LABELS } from '../../ui/labels';
import type { SessionEvent } from '../session/records';
import { compactionDoneText, compactionInfoOf, compactionProgressText } from './compaction';
import { EventLog } from '../session/eventLog';
import { contextUsageOf, createTodoTracker, lastUserText, latestTodos, retryTargetOf, runPhaseOf } from './derived';
import { reduceTimeline } from './reduceTimeline';
import { foldHint, foldText, formatDuration, isBalanceError, neededAmountOf, toolArgSummary } from './text';

type Step = [type: string, data?: Record<string, unknown>];
const events = (steps: Step[]): SessionEvent[] =>
  steps.map(([type, data = {}], i) => ({ seq: i + 1, ts: `t${i + 1}`, type, data }));

describe('contextUsageOf', () => {
  it.each<[string, Step[], unknown]>([
    ['nothing', [['turn_start']], null],
    ['input and cache', [['assistant_message', { usage: { input: 100, cacheRead: 20, cacheWrite: 5, output: 999 } }]], { used: 125, estimated: false }],
    ['negative and non-numbers ignored', [['assistant_message', { usage: { input: 100, cacheRead: -5, cacheWrite: '7' } }]], { used: 100, estimated: false }],
    ['a compaction estimate after a reply wins', [['assistant_message', { usage: { input: 10 } }], ['compacting', { tokens: 131000 }]], { used: 131000, estimated: true }],
    ['a reply after the estimate wins', [['compacting', { tokens: 131000 }], ['assistant_message', { usage: { input: 10 } }]], { used: 10, estimated: false }],
    ['an empty usage does not hide an earlier one', [['assistant_message', { usage: { input: 10 } }], ['assistant_message', { usage: {} }], ['assistant_message', {}]], { used: 10, estimated: false }],
  ])('%s', (_n, steps, want) => {
    expect(contextUsageOf(events(steps))).toEqual(want);
  });
});

describe('runPhaseOf', () => {
  it.each<[string, Step[], string, unknown]>([
    ['idle chat', [['turn_start'], ['llm_request', { model: 'm1' }]], 'idle', null],
    ['thinking with the model', [['turn_start'], ['llm_request', { model: ' m1 ' }]], 'running', { kind: 'thinking', since: 't1', model: 'm1' }],
    ['only an unlisted type after the start', [['turn_start'], ['iteration_end']], 'running', { kind: 'prepare', since: 't1' }],
    ['a tool', [['turn_start'], ['tool_started', { name: ' run_shell ' }]], 'running', { kind: 'tool', since: 't1', tool: 'run_shell' }],
    ['waiting for approval', [['turn_start'], ['tool_proposed'], ['permission_required']], 'waiting_approval', { kind: 'approval', since: 't1' }],
    ['a question', [['turn_start'], ['ask_user_question']], 'waiting_question', { kind: 'question', since: 't1' }],
    ['a tool result', [['turn_start'], ['tool_finished']], 'running', { kind: 'toolResult', since: 't1' }],
    ['reasoning', [['turn_start'], ['reasoning_delta']], 'running', { kind: 'reasoning', since: 't1' }],
    ['writing', [['turn_start'], ['assistant_delta'], ['session_named']], 'running', { kind: 'writing', since: 't1' }],
    ['queued steering', [['turn_start'], ['queue_steering']], 'running', { kind: 'queued', since: 't1' }],
    [
      'compacting',
      [['turn_start'], ['compacting', { tokens: 5, contextWindow: 10, trigger: 'overflow' }]],
      'running',
      { kind: 'compacting', since: 't1', compact: { kind: 'start', trigger: 'overflow', tokens: 5, contextWindow: 10, estimated: false } },
    ],
    ['only the running turn counts', [['turn_start'], ['tool_started', { name: 'x' }], ['turn_end'], ['turn_start']], 'running', { kind: 'prepare', since: 't4' }],
    ['no turn start: from the first event', [['iteration_end'], ['llm_request']], 'running', { kind: 'thinking', since: 't1', model: '' }],
    ['stopped is not busy', [['turn_start']], 'stopped', null],
  ])('%s', (_n, steps, status, want) => {
    expect(runPhaseOf(events(steps), status)).toEqual(want);
  });
});

describe('latestTodos', () => {
  it('reads the last todo_write that carries a list, with statuses made plain', () => {
    const list = events([
      ['tool_proposed', { name: 'todo_write', arguments: { todos: [{ content: 'old' }] } }],
      ['tool_proposed', { name: 'todo_write', arguments: { items: [{ content: 'a', status: 'completed' }, { content: 'b', status: 'in_progress' }, { content: 'c', status: 'weird' }, { content: 'd', status: 'done' }, 'e', null, 5, { status: '' }] } }],
      ['tool_proposed', { name: 'todo_write', arguments: { nothing: true } }],
      ['tool_proposed', { name: 'other', arguments: { todos: [{ content: 'no' }] } }],
    ]);
    expect(latestTodos(list)).toEqual({
      seq: 2,
      ts: 't2',
      todos: [
        { content: 'a', status: 'done' },
        { content: 'b', status: 'in_progress' },
        { content: 'c', status: 'pending' },
        { content: 'd', status: 'done' },
        { content: 'e', status: 'pending' },
        { content: '5', status: 'pending' },
        { content: '', status: 'pending' },
      ],
    });
    expect(latestTodos(events([['tool_proposed', { name: 'todo_write' }]]))).toBeNull();
  });

  it('after the turn was stopped or ended, nothing stays in progress', () => {
    const write: Step = ['tool_proposed', { name: 'todo_write', arguments: { todos: [{ content: 'a', status: 'completed' }, { content: 'b', status: 'in_progress' }, { content: 'c' }] } }];
    for (const end of [['interrupted'], ['turn_end', { status: 'error' }]] as Step[]) {
      expect(latestTodos(events([write, ['tool_finished'], end]))).toMatchObject({
        stopped: true,
        todos: [{ status: 'done' }, { status: 'stopped' }, { status: 'pending' }],
      });
    }
    // Still running: as it was.
    expect(latestTodos(events([write, ['tool_finished']]))?.stopped).toBeUndefined();
  });

  it('followed batch by batch, answers what reading the whole list answers, also when the list is replaced', () => {
    const todo = (content: string, status = 'in_progress'): Step => ['tool_proposed', { name: 'todo_write', arguments: { todos: [{ content, status }] } }];
    const all = events([['turn_start'], todo('a'), ['tool_finished'], ['turn_end'], ['turn_start'], ['assistant_delta'], todo('b'), ['interrupted'], todo('c', 'pending')]);
    const track = createTodoTracker();
    let log = EventLog.empty;
    for (const e of all) {
      log = log.append([e]);
      expect(track(log)).toEqual(latestTodos(log.toArray()));
    }
    // Another chat, or the capped list losing its front: read again from its start.
    expect(track(EventLog.of(all.slice(0, 3)))).toMatchObject({ todos: [{ content: 'a', status: 'in_progress' }] });
    expect(track(events([['turn_start']]))).toBeNull();
  });
});

describe('retry target and last user text', () => {
  const items = (steps: Step[]) => reduceTimeline(null, events(steps)).items;
  it.each<[string, Step[], unknown, string]>([
    ['a failed turn', [['turn_start', { input: ' do it ' }], ['error', { error: 'x' }], ['error', { error: 'y' }], ['turn_end']], { noticeId: 3, text: 'do it' }, 'do it'],
    ['steering does not count as the turn', [['turn_start', { input: 'a' }], ['queue_steering', { text: 'b' }], ['error', { error: 'x' }]], { noticeId: 3, text: 'a' }, 'a'],
    ['an error before the last message', [['error', { error: 'x' }], ['turn_start', { input: 'a' }]], null, 'a'],
    ['an empty message without attachments', [['turn_start', { input: '  ' }], ['error']], null, ''],
    [
      'an empty message with attachments',
      [['turn_start', { input: '', attachments: [{ name: 'a', mimeType: 'image/png', path: 'p' }] }], ['error']],
      { noticeId: 2, text: '', attachments: [{ name: 'a', mimeType: 'image/png', size: 0, path: 'p' }] },
      '',
    ],
    ['a warning is no failure', [['turn_start', { input: 'a' }], ['llm_retry']], null, 'a'],
    ['no message at all', [['error']], null, ''],
  ])('%s', (_n, steps, target, text) => {
    expect(retryTargetOf(items(steps))).toEqual(target);
    expect(lastUserText(items(steps))).toBe(text);
  });
});

describe('text helpers', () => {
  it('folds long texts by lines, then by characters, never splitting a surrogate pair', () => {
    const seven = ['1', '2', '3', '4', '5', '6', '7'].join('\n');
    expect(foldText(seven)).toEqual({ folded: true, head: '1\n2\n3\n4\n5\n6', hiddenLines: 1, hiddenChars: 2 });
    expect(foldHint(foldText(seven))).toEqual({ kind: 'lines', count: 1 });
    const long = 'x'.repeat(700);
    expect(foldText(long)).toMatchObject({ head: 'x'.repeat(600), hiddenLines: 0, hiddenChars: 100 });
    expect(foldHint(foldText(long))).toEqual({ kind: 'chars', count: 100 });
    const emoji = 'x'.repeat(599) + '😀' + 'y';
    expect(foldText(emoji).head).toBe('x'.repeat(599));
    expect(foldText('')).toEqual({ folded: false, head: '', hiddenLines: 0, hiddenChars: 0 });
    expect(foldHint(foldText('short'))).toBeNull();
    expect(foldText('a\nb\nc', { maxLines: 2 })).toMatchObject({ head: 'a\nb', hiddenLines: 1 });
  });

  it.each([
    [undefined, ''],
    [0, ''],
    [-5, ''],
    [999, '999ms'],
    [1500, '1.5s'],
    [12_500, '12.5s'],
    [60_000, '1m'],
    [75_000, '1m15s'],
    [192_000, '3m12s'],
  ])('formatDuration(%j) = %j', (ms, want) => {
    expect(formatDuration(ms)).toBe(want);
  });

  it.each<[unknown, string]>([
    [null, ''],
    [undefined, ''],
    ['plain', 'plain'],
    [42, '42'],
    [{ command: 'ls -la', path: 'x' }, 'ls -la'],
    [{ command: '', file_path: 'a.md' }, 'a.md'],
    [{ url: 'https://x' }, 'https://x'],
    [{ a: 1 }, '{"a":1}'],
    [{ text: 'y'.repeat(200) }, ('{"text":"' + 'y'.repeat(200)).slice(0, 120) + '…'],
  ])('toolArgSummary(%j)', (args, want) => {
    expect(toolArgSummary(args)).toBe(want);
  });

  it('toolArgSummary of an object that cannot be serialised is empty', () => {
    const loop: Record<string, unknown> = {};
    loop.self = loop;
    expect(toolArgSummary(loop)).toBe('');
  });

  it.each<[string, boolean, number | null]>([
    ['余额不足，需要约 3.5 元', true, 3.5],
    ['需要 12 元', false, 12],
    ['Insufficient_Balance', true, null],
    ['insufficient  quota', true, null],
    ['账户欠费', true, null],
    ['额度不足', true, null],
    ['需要约 0 元', false, null],
    ['rate limited', false, null],
  ])('balance error %j', (text, balance, amount) => {
    expect(isBalanceError(text)).toBe(balance);
    expect(neededAmountOf(text)).toBe(amount);
  });

  it('writes compaction progress and results with the labels', () => {
    const labels = DEFAULT_CONSOLE_LABELS;
    const start = compactionInfoOf('compacting', { tokens: 131000, contextWindow: 128000, outboundMessages: 42, estimated: true });
    expect(compactionProgressText(start, labels)).toBe('（已用 ~131K / 128K · 42 条消息）');
    expect(compactionProgressText(compactionInfoOf('compacting', { tokens: 900 }), labels)).toBe('');
    const done = compactionInfoOf('compacted', { messagesBefore: 42, messagesAfter: 6, method: 'x' });
    expect(compactionDoneText(done, labels)).toBe('42 → 6 tokens（摘要压缩）');
    expect(compactionDoneText(start, labels)).toBe('');
  });
});
