import { describe, expect, it } from 'vitest';
import type { SessionEvent } from '../session/records';
import { acceptNewEvents } from '../session/acceptEvents';
import { reduceTimeline } from './reduceTimeline';
import type { TimelineItem, TimelineState } from './types';

const T0 = Date.UTC(2025, 0, 1, 9, 0, 0);
const at = (s: number) => new Date(T0 + s * 1000).toISOString();

/** [type, data, seconds after T0]; `seq` is the position + 1 unless the case gives it. */
type Step = [type: string, data?: Record<string, unknown>, sec?: number];
const events = (steps: Step[], firstSeq = 1): SessionEvent[] =>
  steps.map(([type, data = {}, sec], i) => ({ sessionId: 's', seq: firstSeq + i, ts: at(sec ?? i), type, data }));

const rows = (steps: Step[]) => reduceTimeline(null, events(steps)).items;

/** A reasoning delta, then `count` reply deltas of `text`, then the reply's end. */
const reply = (text: string, count: number): Step[] => [
  ['reasoning_delta', { text: 'r' }],
  ...Array.from({ length: count }, (): Step => ['assistant_delta', { text }]),
  ['assistant_message', { text: '' }],
];

describe('reduceTimeline: rows of event sequences', () => {
  it.each<[string, Step[], Array<Partial<TimelineItem> & Record<string, unknown>>]>([
    [
      'deltas and the final message',
      [['turn_start', { input: 'hi' }], ['assistant_delta', { text: 'a' }], ['assistant_delta', { text: 'b' }], ['assistant_message', { text: 'ab!' }]],
      [{ kind: 'user', id: 1, text: 'hi' }, { kind: 'assistant', id: 2, text: 'ab!', streaming: false }],
    ],
    [
      'an empty final text keeps the streamed one; usage is kept',
      [['turn_start', { input: 'hi' }], ['assistant_delta', { text: 'a' }], ['assistant_delta', { text: 'b' }], ['assistant_message', { text: '', usage: { input: 5 } }]],
      [{ kind: 'user' }, { kind: 'assistant', text: 'ab', streaming: false, usage: { input: 5 } }],
    ],
    [
      'reasoning streams, the final message replaces it',
      [['reasoning_delta', { text: 'th' }], ['reasoning_delta', { text: 'ink' }], ['assistant_message', { text: 'x', reasoning: 'final' }]],
      [{ kind: 'assistant', reasoning: 'final', text: 'x' }],
    ],
    [
      'reasoning and reply deltas interleaved each join in order',
      [['reasoning_delta', { text: 'th' }], ['assistant_delta', { text: 'a' }], ['reasoning_delta', { text: 'ink' }], ['assistant_delta', { text: 'b' }]],
      [{ kind: 'assistant', reasoning: 'think', text: 'ab', streaming: true }],
    ],
    [
      'replies of any length, one after another, each get exactly their own deltas',
      [
        ...reply('a', 100),
        ['turn_start', { input: 'q' }],
        ...reply('b', 2),
        ['turn_start', { input: 'q' }],
        ...reply('c', 40),
        ['turn_start', { input: 'q' }],
        ...reply('d', 5),
      ],
      [
        { kind: 'assistant', text: 'a'.repeat(100), reasoning: 'r' },
        { kind: 'user' },
        { kind: 'assistant', text: 'bb', reasoning: 'r' },
        { kind: 'user' },
        { kind: 'assistant', text: 'c'.repeat(40), reasoning: 'r' },
        { kind: 'user' },
        { kind: 'assistant', text: 'ddddd', reasoning: 'r' },
      ],
    ],
    [
      'a reply after a turn start opens a new row; turn_end ends a streaming reply',
      [['assistant_delta', { text: 'old' }], ['turn_start', { input: 'q' }], ['assistant_delta', { text: 'new' }], ['turn_end', {}]],
      [{ kind: 'assistant', text: 'old', streaming: true }, { kind: 'user' }, { kind: 'assistant', text: 'new', streaming: false }, { kind: 'turnEnd', status: 'completed' }],
    ],
    [
      'tool_started before tool_proposed makes the row; the proposal changes nothing',
      [['tool_started', { reqId: 'r1', name: 'run_shell' }], ['tool_proposed', { reqId: 'r1', name: 'other', arguments: { a: 1 } }]],
      [{ kind: 'tool', id: 1, reqId: 'r1', name: 'run_shell', status: 'running' }],
    ],
    [
      'an approval marks the row, fills missing arguments and name',
      [['tool_proposed', { reqId: 'r', name: '' }], ['permission_required', { reqId: 'r', name: 'write_file', arguments: { path: 'a' }, reason: 'why' }]],
      [{ kind: 'tool', name: 'write_file', args: { path: 'a' }, approvalRequired: true, reason: 'why', status: 'proposed' }],
    ],
    [
      'a finished tool keeps its first reason, takes preview and duration',
      [['permission_required', { reqId: 'r', name: 't', reason: 'ask' }], ['tool_finished', { reqId: 'r', status: 'denied', reason: 'no', result_preview: 42, duration: 12 }]],
      [{ kind: 'tool', status: 'denied', reason: 'ask', resultPreview: '42', durationMs: 12 }],
    ],
    [
      'a stop ends the tools of its turn that waited for approval or ran; finished ones and earlier turns keep theirs',
      [
        ['turn_start', { input: 'one' }],
        ['tool_started', { reqId: 'old', name: 'sleep' }],
        ['turn_start', { input: 'two' }],
        ['tool_proposed', { reqId: 'done', name: 'ls' }],
        ['tool_finished', { reqId: 'done', status: 'ok' }],
        ['permission_required', { reqId: 'ask', name: 'run_shell', reason: 'needs approval' }],
        ['tool_started', { reqId: 'run', name: 'write_file' }],
        ['interrupted', {}],
        ['turn_end', { status: 'interrupted' }],
      ],
      [
        { kind: 'user' },
        { kind: 'tool', reqId: 'old', status: 'running' },
        { kind: 'user' },
        { kind: 'tool', reqId: 'done', status: 'ok' },
        { kind: 'tool', reqId: 'ask', status: 'interrupted', approvalRequired: true },
        { kind: 'tool', reqId: 'run', status: 'interrupted' },
        { kind: 'notice', code: 'interrupted' },
        { kind: 'turnEnd', status: 'interrupted' },
      ],
    ],
    ['an event without reqId makes no tool row', [['tool_started', { name: 'x' }], ['tool_finished', { reqId: '' }]], []],
    ['a plan row', [['plan_proposed', { plan: { steps: [1] } }]], [{ kind: 'plan', plan: { steps: [1] } }]],
    [
      'compaction notices carry what they know',
      [
        ['compacting', { tokens: 131000, contextWindow: 128000, outboundMessages: 42, trigger: 'overflow', estimated: true }],
        ['compacted', { messagesBefore: 42, messagesAfter: 6, method: 'trimmed' }],
        ['compacting', { trigger: 'overflow' }],
        ['compacted', { messagesBefore: 42 }],
      ],
      [
        { kind: 'notice', level: 'info', code: 'compacting', compact: { kind: 'start', trigger: 'overflow', tokens: 131000, contextWindow: 128000, outboundMessages: 42, estimated: true } },
        { kind: 'notice', code: 'compacted', compact: { kind: 'done', method: 'trimmed', messagesBefore: 42, messagesAfter: 6 } },
        { kind: 'notice', code: 'compacting', compact: undefined },
        { kind: 'notice', code: 'compacted', compact: undefined },
      ],
    ],
    [
      'retry details, errors and interruptions',
      [
        ['llm_retry', { attempt: 2, max: 5 }],
        ['llm_retry', { reason: '429' }],
        ['llm_retry', { attempt: 2, max: 5, reason: '429' }],
        ['error', { error: 'boom', message: 'm' }],
        ['error', { message: 'only message' }],
        ['interrupted'],
      ],
      [
        { code: 'llm_retry', level: 'warn', detail: '2/5 ·' },
        { code: 'llm_retry', detail: '1/1 · 429' },
        { code: 'llm_retry', detail: '2/5 · 429' },
        { code: 'error', level: 'error', detail: 'boom' },
        { code: 'error', detail: 'only message' },
        { code: 'interrupted', level: 'warn' },
      ],
    ],
    [
      'user rows: attachments that count, steering',
      [
        ['turn_start', { input: 'see', attachments: [{ name: ' a.png ', mimeType: 'image/png', size: 10, path: 'up/a.png' }, { name: 'x', mimeType: '', path: 'p' }, 'junk', { mimeType: 'text/plain', path: ' q ', size: -1 }] }],
        ['queue_steering', { text: 'more' }],
        ['queue_steering', { text: 'none usable', attachments: [{ name: 'x', mimeType: 'text/plain', path: ' ' }, 7] }],
        ['turn_start', { input: null, attachments: [] }],
      ],
      [
        { kind: 'user', text: 'see', attachments: [{ name: 'a.png', mimeType: 'image/png', size: 10, path: 'up/a.png' }, { name: '附件', mimeType: 'text/plain', size: 0, path: 'q' }] },
        { kind: 'user', text: 'more', steering: true },
        { kind: 'user', text: 'none usable', steering: true, attachments: undefined },
        { kind: 'user', text: '', attachments: undefined },
      ],
    ],
    [
      'turn end: duration from the turn start, files, iterations',
      [['turn_start', { input: 'q' }, 0], ['turn_end', { status: '', iterations: 3, produced_files: ['a.md', '', null, 7] }, 75]],
      [{ kind: 'user' }, { kind: 'turnEnd', status: 'completed', iterations: 3, durationMs: 75_000, producedFiles: ['a.md', '7'] }],
    ],
    [
      'a turn end without a turn start has no duration; a non-number iteration count is left out',
      [['turn_end', { status: 'error', iterations: '2', produced_files: 'a.md' }]],
      [{ kind: 'turnEnd', status: 'error', durationMs: undefined, iterations: undefined, producedFiles: [] }],
    ],
    ['types without a row and unknown types are ignored', [['llm_request'], ['iteration_end'], ['session_named'], ['ask_user_question'], ['whatever']], []],
  ])('%s', (_name, steps, expected) => {
    const items = rows(steps);
    expect(items).toHaveLength(expected.length);
    expected.forEach((want, i) => {
      for (const [key, value] of Object.entries(want)) expect((items[i] as unknown as Record<string, unknown>)[key], `${i}.${key}`).toEqual(value);
    });
  });

  // A status the console does not know is a failure, never a success: a timed-out tool did not succeed.
  it.each([
    ['ok', 'ok', undefined],
    ['error', 'error', undefined],
    ['denied', 'denied', undefined],
    ['interrupted', 'interrupted', undefined],
    ['timeout', 'error', 'timeout'],
    ['cancelled', 'error', 'cancelled'],
    ['', 'ok', undefined],
    [undefined, 'ok', undefined],
  ])('tool_finished with status %j ends as %s', (status, want, reason) => {
    const [row] = rows([['tool_finished', { reqId: 'r', status }]]);
    expect(row).toMatchObject({ kind: 'tool', status: want });
    expect((row as { reason?: string }).reason).toBe(reason);
  });
});

/** A long chat with every kind of row, tools interleaved with replies. */
function longChat(turns: number): Step[] {
  const steps: Step[] = [];
  for (let t = 0; t < turns; t++) {
    steps.push(['turn_start', { input: `q${t}` }], ['llm_request', { model: 'm' }], ['reasoning_delta', { text: 'r' }], ['reasoning_delta', { text: 's' }]);
    for (let d = 0; d < 6; d++) steps.push(['assistant_delta', { text: `${d}` }]);
    steps.push(['assistant_message', { text: '', usage: { input: 10 } }]);
    steps.push(['tool_proposed', { reqId: `t${t}`, name: 'todo_write', arguments: { todos: [] } }], ['tool_started', { reqId: `t${t}` }]);
    if (t % 3 === 0) steps.push(['queue_steering', { text: 'also' }]);
    steps.push(['tool_finished', { reqId: `t${t}`, status: 'ok', duration: 5 }]);
    if (t % 4 === 1) steps.push(['error', { error: 'x' }]);
    steps.push(['assistant_delta', { text: 'done' }], ['turn_end', { status: 'completed' }]);
  }
  return steps;
}

/** Reduces the list in the given pieces, each call getting the previous result. */
function reduceInPieces(list: SessionEvent[], cuts: number[]): TimelineState {
  let state: TimelineState | null = null;
  for (const end of [...cuts, list.length]) state = reduceTimeline(state, list.slice(0, end));
  return state!;
}

describe('reduceTimeline: incremental', () => {
  const all = events(longChat(40));

  it('gives the rows of a fresh reduction for any split of the list', () => {
    const fresh = reduceTimeline(null, all).items;
    let seed = 7;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    for (let round = 0; round < 20; round++) {
      const cuts = Array.from({ length: 1 + Math.floor(random() * 30) }, () => Math.floor(random() * all.length)).sort((a, b) => a - b);
      expect(reduceInPieces(all, cuts).items).toEqual(fresh);
    }
  });

  it('keeps the identity of the rows a batch does not touch', () => {
    const before = reduceTimeline(null, all.slice(0, 200));
    const after = reduceTimeline(before, all.slice(0, 205));
    const changed = after.items.filter((row, i) => row !== before.items[i]);
    expect(changed.length).toBeGreaterThan(0);
    expect(changed.length).toBeLessThanOrEqual(5);
    expect(after.items.slice(0, -3).every((row, i) => row === before.items[i] || row.id >= all[199]!.seq - 20)).toBe(true);
  });

  it('never changes the rows of the previous result', () => {
    const before = reduceTimeline(null, all.slice(0, 5));
    const snapshot = structuredClone(before.items);
    reduceTimeline(before, all.slice(0, 12));
    expect(before.items).toEqual(snapshot);
  });

  // The live list is capped at its front: a batch must not rebuild every row.
  it('continues a list that lost events at its front, keeping the rows it holds', () => {
    const prev = reduceTimeline(null, all.slice(0, 400));
    const start = all.findIndex((e, i) => i > 100 && e.type === 'turn_start');
    const next = reduceTimeline(prev, all.slice(start, 450));
    expect(next.items).toEqual(reduceTimeline(null, all.slice(start, 450)).items);
    const kept = next.items.filter((row) => row.id <= all[399]!.seq);
    expect(kept.length).toBeGreaterThan(10);
    expect(kept.slice(0, -1).every((row) => prev.items.includes(row))).toBe(true);
    // Tool rows found after the front moved: a later event for them updates, not duplicates.
    const later = reduceTimeline(next, all.slice(start, 460));
    expect(later.items).toEqual(reduceTimeline(null, all.slice(start, 460)).items);
  });

  it('keeps a reply that is still streaming whole when its first events leave the list', () => {
    const list = events([['turn_start', { input: 'q' }], ['assistant_delta', { text: 'a' }], ['assistant_delta', { text: 'b' }], ['assistant_delta', { text: 'c' }]]);
    const prev = reduceTimeline(null, list.slice(0, 3));
    const next = reduceTimeline(prev, list.slice(2));
    expect(next.items).toEqual([expect.objectContaining({ kind: 'assistant', text: 'abc', id: 2, streaming: true })]);
  });

  it('continuing an older result again (a discarded render) gives right rows on both branches', () => {
    const base = reduceTimeline(null, all.slice(0, 100));
    const a = reduceTimeline(reduceTimeline(base, all.slice(0, 150)), all.slice(0, 220));
    const other = events(longChat(3), 101).map((e, i) => ({ ...e, data: { ...e.data, reqId: e.data.reqId ? `b${i}` : undefined } }));
    const b = reduceTimeline(base, [...all.slice(0, 100), ...other]);
    const b2 = reduceTimeline(b, [...all.slice(0, 100), ...other, ...events([['tool_finished', { reqId: 'b10', status: 'error' }]], 101 + other.length)]);
    expect(a.items).toEqual(reduceTimeline(null, all.slice(0, 220)).items);
    expect(b2.items).toEqual(reduceTimeline(null, [...all.slice(0, 100), ...other, ...events([['tool_finished', { reqId: 'b10', status: 'error' }]], 101 + other.length)]).items);
    // The first branch goes on as if nothing happened.
    expect(reduceTimeline(a, all.slice(0, 300)).items).toEqual(reduceTimeline(null, all.slice(0, 300)).items);
  });

  it.each([
    ['earlier events put in front', (l: SessionEvent[]) => [l.slice(100, 200), l.slice(50, 200)]],
    ['events inserted in the middle (detail refill)', (l: SessionEvent[]) => [l.slice(0, 200).filter((e) => e.type !== 'assistant_delta'), l.slice(0, 200)]],
    ['another chat', (l: SessionEvent[]) => [l.slice(0, 100), events(longChat(2), 5000)]],
    ['an emptied list', (l: SessionEvent[]) => [l.slice(0, 100), []]],
  ])('reduces everything again after %s', (_name, lists) => {
    const [first, second] = lists(all);
    expect(reduceTimeline(reduceTimeline(null, first!), second!).items).toEqual(reduceTimeline(null, second!).items);
  });
});

describe('reduceTimeline after the arrival rules', () => {
  const list = events(longChat(2));
  const bySeq = (...seqs: number[]) => seqs.map((s) => list[s - 1]!);

  it.each([
    ['a backfill overlapping the live stream', [bySeq(1, 2, 3, 4, 5), bySeq(3, 4, 5, 6, 7), bySeq(8)]],
    ['duplicates inside one delivery', [bySeq(1, 2, 2, 3, 3, 4, 5, 6, 7, 8)]],
    ['a delivery out of order', [bySeq(3, 1, 2, 5, 4), bySeq(6, 7, 8)]],
  ])('%s shows each event once', (_name, deliveries) => {
    let lastSeq = 0;
    let held: SessionEvent[] = [];
    let state: TimelineState | null = null;
    for (const delivery of deliveries) {
      const accepted = acceptNewEvents(delivery, lastSeq);
      lastSeq = accepted.lastSeq;
      held = held.concat(accepted.passed);
      state = reduceTimeline(state, held);
    }
    expect(held.map((e) => e.seq)).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
    expect(state!.items).toEqual(reduceTimeline(null, list.slice(0, 8)).items);
  });

  it('drops an older event that arrives late', () => {
    expect(acceptNewEvents(bySeq(2, 1), 3)).toEqual({ passed: [], lastSeq: 3 });
    expect(acceptNewEvents(bySeq(4, 2), 3).passed.map((e) => e.seq)).toEqual([4]);
  });
});
