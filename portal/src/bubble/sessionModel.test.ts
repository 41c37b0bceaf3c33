import { describe, expect, it } from 'vitest';
import { applyNotification, completedName, mergeSessions, sessionsFromList } from './sessionModel';
import type { BubbleSession } from './summary';

const chat = (sessionId: string, status: string, name: string | null = null): BubbleSession => ({
  sessionId,
  projectId: 'p',
  name,
  status,
  lastUserMessage: null,
  lastStartedAt: null,
  lastCompletedAt: null,
});
const known = new Map([['a', chat('a', 'running', 'Alpha')]]);

describe('applyNotification', () => {
  it('patches known chats, reloads for unknown ones, ignores the rest', () => {
    const ts = '2026-01-01T10:00:00Z';
    // [kind, session, data, published status of "a" (or null: nothing published), reload]
    const cases: Array<[string, string | null, unknown, string | null, boolean]> = [
      ['session_status', 'a', { status: 'waiting_approval' }, 'waiting_approval', false],
      ['session_status', 'new', { status: 'running' }, null, true],
      ['session_status', 'a', { status: 3 }, null, false],
      ['session_snapshot', 'a', { state: { status: 'running', name: 'Alpha' } }, null, false],
      ['session_snapshot', 'a', { state: { status: 'completed' } }, 'completed', false],
      ['session_snapshot', 'new', { state: {} }, null, true],
      ['session_snapshot', 'a', {}, null, false],
      ['approval_request', 'a', {}, 'waiting_approval', false],
      ['question_asked', 'a', {}, 'waiting_question', false],
      ['question_asked', 'new', {}, null, true],
      ['turn_completed', 'a', {}, 'completed', false],
      ['turn_stopped', 'a', {}, 'stopped', false],
      ['error', 'a', {}, 'error', false],
      ['shell_tasks_changed', 'a', {}, null, false],
      ['session_status', null, { status: 'running' }, null, false],
    ];
    for (const [kind, sessionId, data, status, reload] of cases) {
      const effect = applyNotification(known, { kind, sessionId, data, ts });
      expect({ kind, sessionId, status: effect.next?.get('a')?.status ?? null, reload: effect.reload }).toEqual({
        kind,
        sessionId,
        status,
        reload,
      });
    }
  });

  it('a finished turn of an unknown chat still publishes; a completion records its time', () => {
    const unknown = applyNotification(known, { kind: 'turn_completed', sessionId: 'zz', ts: 0 });
    expect([unknown.reload, unknown.next?.size]).toEqual([false, 1]);
    const done = applyNotification(known, { kind: 'turn_completed', sessionId: 'a', ts: 1_767_261_600_000 });
    expect(done.next?.get('a')?.lastCompletedAt).toBe('2026-01-01T10:00:00.000Z');
    expect(known.get('a')?.status).toBe('running');
  });

  it('a snapshot takes a new name', () => {
    const named = applyNotification(known, { kind: 'session_snapshot', sessionId: 'a', data: { state: { name: 'Beta' } } });
    expect(named.next?.get('a')).toMatchObject({ status: 'running', name: 'Beta' });
  });
});

describe('completedName', () => {
  it('the notification names the chat, else the stored name, else none', () => {
    expect(completedName(known, { kind: 'turn_completed', sessionId: 'a', data: { sessionName: ' Own ' } })).toBe('Own');
    expect(completedName(known, { kind: 'turn_completed', sessionId: 'a', data: { sessionName: '  ' } })).toBe('Alpha');
    expect(completedName(known, { kind: 'turn_completed', sessionId: 'zz' })).toBeNull();
  });
});

describe('mergeSessions', () => {
  it('a chat listed locally and remotely counts once and stays local; the first node wins', () => {
    const local = sessionsFromList([
      { sessionId: 'both', projectId: 'p', status: 'running' },
      { sessionId: 'broken', status: 'running' },
    ]);
    const remote = new Map([
      ['n1', [chat('both', 'running'), chat('r1', 'waiting_question')]],
      ['n2', [chat('r1', 'running'), chat('r2', 'error')]],
    ]);
    const merged = mergeSessions(local, remote);
    expect(merged.list.map((s) => `${s.sessionId}:${s.status}`)).toEqual(['both:running', 'r1:waiting_question', 'r2:error']);
    expect([...merged.localSessionIds]).toEqual(['both']);
    expect([...merged.nodeIdBySession]).toEqual([
      ['r1', 'n1'],
      ['r2', 'n2'],
    ]);
  });
});
