import { describe, expect, it } from 'vitest';
import type { SessionEvent } from '../session/records';
import { computeSessionStats } from './sessionStats';

let seq = 0;
const ev = (type: string, data: Record<string, unknown> = {}): SessionEvent => ({ seq: ++seq, ts: `t${seq}`, type, data });

describe('computeSessionStats', () => {
  const cases: Array<[name: string, events: SessionEvent[], turns: Array<[index: number, input: string, status: string]>, userMessages: number]> = [
    ['no events', [], [], 0],
    ['a finished turn', [ev('turn_start', { input: 'hi' }), ev('assistant_message', { text: 'yo' }), ev('turn_end', { status: 'completed' })], [[1, 'hi', 'completed']], 1],
    ['an end without a status counts as completed', [ev('turn_start', { input: 'a' }), ev('turn_end')], [[1, 'a', 'completed']], 1],
    ['the end gives its own status', [ev('turn_start', { input: 'a' }), ev('turn_end', { status: 'interrupted' })], [[1, 'a', 'interrupted']], 1],
    ['a turn without its end is still running', [ev('turn_start', { input: 'a' }), ev('llm_request')], [[1, 'a', 'running']], 1],
    ['steering counts as a user message, not a turn', [ev('turn_start', { input: 'a' }), ev('queue_steering', { text: 'b' }), ev('queue_steering', { text: 'c' }), ev('turn_end')], [[1, 'a', 'completed']], 3],
    [
      'turns are numbered from 1 at the oldest',
      [ev('turn_start', { input: 'one' }), ev('turn_end'), ev('turn_start', { input: 'two' }), ev('turn_end', { status: 'error' }), ev('turn_start', { input: 'three' })],
      [[1, 'one', 'completed'], [2, 'two', 'error'], [3, 'three', 'running']],
      3,
    ],
    ['an end outside a turn changes nothing', [ev('turn_end', { status: 'error' }), ev('turn_start', { input: 'a' }), ev('turn_end'), ev('turn_end', { status: 'error' })], [[1, 'a', 'completed']], 1],
    ['a missing or odd input is empty text', [ev('turn_start'), ev('turn_start', { input: 42 })], [[1, '', 'running'], [2, '42', 'running']], 2],
  ];
  it.each(cases)('%s', (_name, events, turns, userMessages) => {
    const stats = computeSessionStats(events);
    expect(stats.turns.map((t) => [t.index, t.input, t.status])).toEqual(turns);
    expect(stats.userMessages).toBe(userMessages);
    expect(stats.eventCount).toBe(events.length);
  });

  it('keeps each turn\'s start time', () => {
    const start = ev('turn_start', { input: 'x' });
    expect(computeSessionStats([ev('llm_request'), start]).turns[0]!.ts).toBe(start.ts);
  });
});
