import { describe, expect, it } from 'vitest';
import { applySessionStatus, type NodeSessionSummary, parseNodeSessions } from './nodeSessions';

const entry = (over: Partial<NodeSessionSummary> = {}): NodeSessionSummary => ({
  projectId: 'p',
  projectName: 'P',
  sessionId: 's',
  name: 'chat',
  status: 'running',
  lastUserMessage: 'hi',
  lastStartedAt: '2025-05-01T00:00:00Z',
  lastCompletedAt: null,
  ...over,
});

describe('parseNodeSessions', () => {
  it('takes the chats with text ids and status, naming projects from the list', () => {
    const info = {
      projects: [{ id: 'p', name: 'P' }, { id: 'q', name: 7 }, { name: 'no id' }],
      sessions: [
        { projectId: 'p', sessionId: 's', status: 'running', name: 'chat', lastUserMessage: 'hi', lastStartedAt: '2025-05-01T00:00:00Z' },
        { projectId: 'q', sessionId: 't', status: 'idle', name: 5 },
        { projectId: 'r', sessionId: 'u', status: 'completed', lastCompletedAt: '2025-05-02T00:00:00Z' },
        { projectId: 'p', sessionId: 'v' },
        null,
      ],
    };
    expect(parseNodeSessions(info)).toEqual([
      entry(),
      entry({ projectId: 'q', projectName: 'q', sessionId: 't', status: 'idle', name: null, lastUserMessage: null, lastStartedAt: null }),
      entry({ projectId: 'r', projectName: 'r', sessionId: 'u', status: 'completed', name: null, lastUserMessage: null, lastStartedAt: null, lastCompletedAt: '2025-05-02T00:00:00Z' }),
    ]);
  });

  it.each([null, 'x', {}, { sessions: 'no' }])('answers null without a sessions list: %j', (info) => {
    expect(parseNodeSessions(info)).toBeNull();
  });
});

describe('applySessionStatus', () => {
  const list = [entry(), entry({ sessionId: 's2' })];

  it.each([
    ['deleting an unknown chat leaves the same list', { projectId: 'p', sessionId: 'zz', status: 'deleted' }, 'same'],
    ['an unchanged status leaves the same list', { projectId: 'p', sessionId: 's', status: 'running', lastUserMessage: 'hi' }, 'same'],
    ['the same chat id in another project is another chat', { projectId: 'other', sessionId: 's', status: 'deleted' }, 'same'],
  ])('%s', (_name, update, want) => {
    expect(applySessionStatus(list, update) === list ? 'same' : 'changed').toBe(want);
  });

  it('deletes, appends and updates, keeping the other members', () => {
    expect(applySessionStatus(list, { projectId: 'p', sessionId: 's', status: 'deleted' })).toEqual([entry({ sessionId: 's2' })]);
    expect(applySessionStatus(list, { projectId: 'n', sessionId: 'new', status: 'running', lastUserMessage: 'go' })[2]).toEqual(
      entry({ projectId: 'n', projectName: 'n', sessionId: 'new', name: null, lastUserMessage: 'go', lastStartedAt: null }),
    );
    const next = applySessionStatus(list, { projectId: 'p', sessionId: 's', status: 'completed', lastStartedAt: '2025-05-09T00:00:00Z' });
    expect(next[0]).toEqual(entry({ status: 'completed', lastStartedAt: '2025-05-09T00:00:00Z' }));
    expect(next[1]).toBe(list[1]);
  });
});
