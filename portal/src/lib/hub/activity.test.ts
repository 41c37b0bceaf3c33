import { describe, expect, it } from 'vitest';
import { compareByActivity } from './activity';

describe('compareByActivity', () => {
  it('sorts by start, else completion, newest first', () => {
    const chats = [
      { id: 'started-0502', lastStartedAt: '2025-05-02T10:00:00Z', lastCompletedAt: null },
      { id: 'never', lastStartedAt: null, lastCompletedAt: null },
      { id: 'completed-0503', lastStartedAt: null, lastCompletedAt: '2025-05-03T10:00:00Z' },
    ];
    expect([...chats].sort((a, b) => compareByActivity(a, b)).map((c) => c.id)).toEqual(['completed-0503', 'started-0502', 'never']);
  });

  it('equal keys go to the tie comparator, or compare equal', () => {
    const a = { id: 'a', lastStartedAt: '2025-05-02T10:00:00Z' };
    const b = { id: 'b', lastStartedAt: '2025-05-02T10:00:00Z' };
    expect(compareByActivity(a, b)).toBe(0);
    expect(compareByActivity(a, b, (x, y) => x.id.localeCompare(y.id))).toBeLessThan(0);
  });
});
