import { describe, expect, it } from 'vitest';
import type { SessionEvent, SessionState } from '../session/records';
import { reduceTimeline } from '../timeline/reduceTimeline';
import { approvalRows, cellText, decisionsFor } from './approvals';
import { pendingRowSettled, userRowCounts, type PendingUserRow } from './pendingRow';
import { optionClass } from './questionOptions';
import { runningShellTasks, sameShellTasks } from './shellTasks';
import { answeredElsewhere, canonicalJson, mentionsMissingApiKey, rebuildSteerQueue, sameSessionState, steerQueueAfterEvents } from './stateSync';
import { clampTodoPosition, isDrag, laneSide, laneX, todoDocked } from './todoPosition';
import { clampComposerHeight, parseComposerHeight } from './useComposerHeight';
import { stuckAfterScroll } from './useStickToBottom';

describe('approval cards', () => {
  it('rows: tool, reason, then each argument as one short line', () => {
    const rows = approvalRows({
      id: 'a',
      status: 'pending',
      toolName: 'run_shell',
      arguments: { command: 'ls\r\n-la', n: 3, deep: { x: [1] }, none: null, long: 'x'.repeat(130) },
    }, { tool: '🔧 Tool', reason: '💬 Reason' });
    expect(rows).toEqual([
      { key: '🔧 Tool', value: 'run_shell' },
      { key: '💬 Reason', value: '' },
      { key: 'command', value: 'ls↵-la' },
      { key: 'n', value: '3' },
      { key: 'deep', value: '{"x":[1]}' },
      { key: 'none', value: '' },
      { key: 'long', value: 'x'.repeat(120) + '…' },
    ]);
    const loop: Record<string, unknown> = {};
    loop.self = loop;
    expect(cellText(loop)).toBe('[object Object]');
  });

  it.each([
    ['run_shell', ['once', 'deny'], ['always_tool', 'always_command']],
    ['write_file', ['once', 'deny'], ['always_tool']],
    [undefined, ['once', 'deny'], ['always_tool']],
  ])('decisions offered for %s', (tool, direct, more) => {
    expect(decisionsFor(tool)).toEqual({ direct, more });
  });
});

it.each([
  [' Yes ', 'approve'],
  ['OK', 'approve'],
  ['批准', 'approve'],
  ['1', 'approve'],
  ['No', 'reject'],
  ['取消', 'reject'],
  ['0', 'reject'],
  ['是', 'other'],
  ['maybe', 'other'],
])('question option %j is shown as %s', (option, cls) => {
  expect(optionClass(option)).toBe(cls);
});

describe('session state', () => {
  const base: SessionState = { sessionId: 's', status: 'running', model: 'm', approvals: [], questions: [] };
  it('compares canonically and fills the defaults a node may leave out', () => {
    expect(canonicalJson({ b: 1, a: [{ d: 1, c: undefined }] })).toBe('{"a":[{"d":1}],"b":1}');
    expect(sameSessionState(base, { ...base })).toBe(true);
    expect(sameSessionState(base, { ...base, providerId: null, name: null, permissionMode: '', draft: '', pendingSteers: [] } as unknown as SessionState)).toBe(true);
    expect(sameSessionState({ ...base, approvals: [{ id: 'a', status: 'pending', toolName: 't' }] }, { ...base, approvals: [{ toolName: 't', status: 'pending', id: 'a' }] })).toBe(true);
    expect(sameSessionState(base, { ...base, status: 'completed' })).toBe(false);
    expect(sameSessionState(base, { ...base, compaction: { count: 1 } })).toBe(false);
    expect(sameSessionState(base, { ...base, lang: 'en' })).toBe(true); // not shown: not compared
    expect(sameSessionState(null, base)).toBe(false);
  });

  it('rebuilds the steering queue from the node\'s list, keeping what was sent after the state was taken', () => {
    let id = 10;
    const local = [
      { id: 1, text: 'b', at: 100 },
      { id: 2, text: 'a', at: 100 },
      { id: 3, text: 'c', at: 300 },
    ];
    const next = rebuildSteerQueue(local, ['a', 'b'], 200, () => id++);
    expect(next).toEqual([
      { id: 2, text: 'a', at: 100 },
      { id: 1, text: 'b', at: 100 },
      { id: 3, text: 'c', at: 300 },
    ]);
    expect(rebuildSteerQueue(next, ['a', 'b'], 200, () => id++)).toBe(next);
    expect(rebuildSteerQueue([], ['x', 'x'], 50, () => id++)).toEqual([
      { id: 10, text: 'x', at: 50 },
      { id: 11, text: 'x', at: 50 },
    ]);
    // Sent before the state was taken and not listed: the node took it.
    expect(rebuildSteerQueue(local, [], 200, () => id++)).toEqual([{ id: 3, text: 'c', at: 300 }]);
  });

  it('the queue loses the messages the events show taken, and empties when the turn ends', () => {
    const ev = (type: string, data: Record<string, unknown> = {}): SessionEvent => ({ seq: 1, ts: '', type, data });
    const queue = [
      { id: 1, text: 'a', at: 0 },
      { id: 2, text: 'b', at: 0 },
      { id: 3, text: 'a', at: 0 },
    ];
    expect(steerQueueAfterEvents(queue, [ev('queue_steering', { text: 'a' })]).map((e) => e.id)).toEqual([2, 3]);
    expect(steerQueueAfterEvents(queue, [ev('turn_start', { input: 'b' }), ev('assistant_delta')]).map((e) => e.id)).toEqual([1, 3]);
    expect(steerQueueAfterEvents(queue, [ev('queue_steering', { text: 'a' }), ev('turn_end')])).toEqual([]);
    expect(steerQueueAfterEvents(queue, [ev('interrupted')])).toEqual([]);
    expect(steerQueueAfterEvents(queue, [ev('error')])).toEqual([]);
    expect(steerQueueAfterEvents(queue, [ev('llm_request')])).toBe(queue);
  });

  it.each([
    ['API key not set', true, false],
    ['missing api_key', true, false],
    ['模型未配置', true, false],
    ['401 Unauthorized', true, false],
    ['approval already answered', false, true],
    ['问题已回答', false, true],
    ['boom', false, false],
  ])('failure %j: model guide %s, answered elsewhere %s', (message, key, answered) => {
    expect(mentionsMissingApiKey(message)).toBe(key);
    expect(answeredElsewhere(message)).toBe(answered);
  });
});

describe('the pending message', () => {
  const rows = (inputs: string[]) =>
    reduceTimeline(null, inputs.map((input, i) => ({ seq: i + 1, ts: '', type: 'turn_start', data: { input } }))).rows;
  const pending = (text: string, before: string[], at = 0): PendingUserRow => {
    const counts = userRowCounts(rows(before), text);
    return { text, attachments: [], at: '', atMs: at, baseCount: counts.same, baseUserCount: counts.all };
  };

  it('goes when the timeline shows one more row of its text or any new user row, or after the limit', () => {
    const p = pending('hi', ['hi', 'other']);
    expect(pendingRowSettled(p, userRowCounts(rows(['hi', 'other']), 'hi'), 1_000, 30_000)).toBe(false);
    expect(pendingRowSettled(p, userRowCounts(rows(['hi', 'other', 'hi']), 'hi'), 1_000, 30_000)).toBe(true);
    expect(pendingRowSettled(p, userRowCounts(rows(['hi', 'other', 'x']), 'hi'), 1_000, 30_000)).toBe(true);
    expect(pendingRowSettled(p, userRowCounts(rows(['hi', 'other']), 'hi'), 30_000, 30_000)).toBe(true);
  });
});

describe('panels', () => {
  it('keeps the running shell tasks, each timed from the read', () => {
    const list = runningShellTasks(
      [
        { task_id: 't1', command: 'sleep 9', running: true, duration_ms: 1500, status: 'running' },
        { task_id: 't2', command: 'ls', running: false, duration_ms: 5 },
        null,
        { task_id: 't3', command: 'x', running: true },
      ],
      10_000,
    );
    expect(list.map((t) => [t.task_id, t.started_at])).toEqual([
      ['t1', 8_500],
      ['t3', 10_000],
    ]);
    expect(sameShellTasks(list, runningShellTasks([{ task_id: 't1', command: 'sleep 9', running: true, duration_ms: 3000 }, { task_id: 't3', command: 'x', running: true }], 20_000))).toBe(true);
    expect(sameShellTasks(list, list.slice(1))).toBe(false);
    expect(runningShellTasks('nope', 0)).toEqual([]);
  });

  it('keeps the to-do panel inside the chat area; small moves are clicks', () => {
    const area = { width: 800, height: 600 };
    const panel = { width: 260, height: 200 };
    expect(clampTodoPosition({ x: 900, y: -20 }, area, panel)).toEqual({ x: 540, y: 0 });
    expect(clampTodoPosition({ x: 10.6, y: 399.4 }, area, panel)).toEqual({ x: 11, y: 399 });
    expect(clampTodoPosition({ x: 50, y: 50 }, { width: 100, height: 100 }, panel)).toEqual({ x: 0, y: 0 });
    expect([isDrag(3, -3), isDrag(4, 0), isDrag(0, -5)]).toEqual([false, true, true]);
  });

  // area width → docked; else the side a panel at x = 500 or 100 keeps, and its x there (12 px margin, 15 px scroll bar)
  it.each([
    [600, true, null, null],
    [643, true, null, null],
    [644, false, ['right', 357], ['left', 12]],
    [1000, false, ['right', 713], ['left', 12]],
  ] as const)('a to-do panel in a chat area %i px wide', (width, docked, right, left) => {
    expect(todoDocked(width, 260, 12)).toBe(docked);
    if (docked) return;
    for (const [x, want] of [[500, right], [100, left]] as const) {
      const side = laneSide(x, 260, width);
      expect([side, laneX(side, width, 260, 12, 15)]).toEqual(want);
    }
  });

  it('reads a stored composer height from 120 and clamps a dragged one', () => {
    expect([parseComposerHeight('90'), parseComposerHeight('120'), parseComposerHeight('180.6'), parseComposerHeight('x'), parseComposerHeight(null)]).toEqual([null, 120, 181, null, null]);
    expect([clampComposerHeight(80, 400), clampComposerHeight(500, 400), clampComposerHeight(250.4, 400)]).toEqual([120, 400, 250]);
  });

  it.each([
    ['near the end sticks', false, { top: 0, height: 1000 }, { scrollTop: 560, scrollHeight: 1000, clientHeight: 400 }, true],
    ['scrolling up unsticks', true, { top: 600, height: 1000 }, { scrollTop: 300, scrollHeight: 1000, clientHeight: 400 }, false],
    ['content that shrank keeps the flag', true, { top: 600, height: 1500 }, { scrollTop: 300, scrollHeight: 1000, clientHeight: 400 }, true],
    ['growing content below keeps the flag off', false, { top: 300, height: 1000 }, { scrollTop: 300, scrollHeight: 1400, clientHeight: 400 }, false],
  ])('%s', (_n, stuck, prev, el, want) => {
    expect(stuckAfterScroll(stuck, prev, el)).toBe(want);
  });
});
