import { describe, expect, it } from 'vitest';
import { bubbleCount, bubbleItemName, bubbleTarget, summarizeSessions, type BubbleSession } from './summary';

const at = (minute: number) => `2026-01-01T10:${String(minute).padStart(2, '0')}:00Z`;
const s = (sessionId: string, status: string, extra: Partial<BubbleSession> = {}): BubbleSession => ({
  sessionId,
  projectId: 'p',
  status,
  ...extra,
});
const ids = (list: BubbleSession[]) => list.map((x) => x.sessionId);

describe('summarizeSessions', () => {
  it('groups by state, newest start first, and picks the mode by precedence', () => {
    const cases: Array<[string, BubbleSession[], string, [number, number, number]]> = [
      ['nothing', [], 'idle', [0, 0, 0]],
      ['only idle, stopped and unknown states', [s('a', 'idle'), s('b', 'stopped'), s('c', 'deleted')], 'idle', [0, 0, 0]],
      ['running', [s('a', 'running')], 'running', [0, 1, 0]],
      ['failed beats running', [s('a', 'running'), s('b', 'error')], 'error', [0, 1, 1]],
      ['waiting beats failed', [s('a', 'error'), s('b', 'waiting_question'), s('c', 'waiting_approval')], 'waiting', [2, 0, 1]],
    ];
    for (const [name, list, mode, [waiting, running, error]] of cases) {
      const sum = summarizeSessions(list);
      expect({ name, mode: sum.mode, counts: [sum.waiting, sum.running, sum.error] }).toEqual({
        name,
        mode,
        counts: [waiting, running, error],
      });
    }
  });

  it('orders each list by start time with unreadable times last, and items as waiting, running, failed', () => {
    const sum = summarizeSessions([
      s('r-old', 'running', { lastStartedAt: at(1) }),
      s('r-bad', 'running', { lastStartedAt: 'not a date' }),
      s('r-new', 'running', { lastStartedAt: at(5) }),
      s('e', 'error', { lastStartedAt: at(9) }),
      s('w', 'waiting_approval'),
    ]);
    expect(ids(sum.runningItems)).toEqual(['r-new', 'r-old', 'r-bad']);
    expect(ids(sum.items)).toEqual(['w', 'r-new', 'r-old', 'r-bad', 'e']);
  });

  it('keeps the six most recently completed, falling back to the start time', () => {
    const done = [1, 2, 3, 4, 5, 6].map((m) => s(`c${m}`, 'completed', { lastCompletedAt: at(m * 2) }));
    const noEnd = s('started-late', 'completed', { lastStartedAt: at(13) });
    const sum = summarizeSessions([...done, noEnd]);
    expect(ids(sum.recentCompletedItems)).toEqual(['started-late', 'c6', 'c5', 'c4', 'c3', 'c2']);
    expect(sum.mode).toBe('idle');
  });
});

describe('bubbleCount', () => {
  it('shows the count of the mode, nothing when idle', () => {
    const cases: Array<[BubbleSession[], string]> = [
      [[], ''],
      [[s('a', 'completed')], ''],
      [[s('a', 'running'), s('b', 'running')], '2'],
      [[s('a', 'running'), s('b', 'error')], '1'],
      // A waiting and a failed task: the ball shows the waiting count.
      [[s('a', 'waiting_question'), s('b', 'error'), s('c', 'error'), s('d', 'running')], '1'],
    ];
    for (const [list, count] of cases) expect(bubbleCount(summarizeSessions(list))).toBe(count);
  });
});

describe('bubbleItemName', () => {
  it('prefers the name, then the first message, then the id', () => {
    const cases: Array<[Partial<BubbleSession>, string]> = [
      [{ name: '  Fix the build ', lastUserMessage: 'ignored' }, 'Fix the build'],
      [{ name: '   ', lastUserMessage: '  twenty characters!  ' }, 'twenty characters!'],
      [{ name: null, lastUserMessage: 'exactly 20 character' }, 'exactly 20 charact…'],
      [{ lastUserMessage: '整理一下工作区里的所有文件然后告诉我结果谢谢' }, '整理一下工作区里的所有文件然后告诉我…'],
      // Whole characters: an emoji is never cut in half.
      [{ lastUserMessage: '😀'.repeat(19) }, '😀'.repeat(18) + '…'],
      [{ name: null, lastUserMessage: null }, 'abcdef12'],
    ];
    for (const [extra, want] of cases) expect(bubbleItemName(s('abcdef123456', 'running', extra))).toBe(want);
  });
});

describe('bubbleTarget', () => {
  it('opens a local chat, a chat of a known remote node, else the workspace', () => {
    const local = new Set(['both', 'mine']);
    const remote = new Map([
      ['both', 'node-x'],
      ['theirs', 'node-y'],
    ]);
    const cases: Array<[string, unknown]> = [
      ['mine', { kind: 'session', nodeId: null, projectId: 'p', sessionId: 'mine' }],
      // Listed locally and remotely: it opens as a local chat.
      ['both', { kind: 'session', nodeId: null, projectId: 'p', sessionId: 'both' }],
      ['theirs', { kind: 'session', nodeId: 'node-y', projectId: 'p', sessionId: 'theirs' }],
      ['unknown', { kind: 'workspace' }],
    ];
    for (const [id, want] of cases) expect(bubbleTarget(s(id, 'running'), local, remote)).toEqual(want);
  });
});
