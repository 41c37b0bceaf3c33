import { describe, expect, it } from 'vitest';
import { DEFAULT_CONSOLE_LABELS as L } from '../../ui/labels';
import { addNotice, chatsNeedingAttention, noticeOf, noticeText, noticeTitle, shortNoticeText, withoutChat, type ConsoleNotice } from './notices';

const n = (sessionId: string, kind: string): ConsoleNotice => ({ id: sessionId + ':' + kind, sessionId, sessionName: sessionId, kind, data: {}, ts: 0 });
const ids = (list: readonly ConsoleNotice[]) => list.map((x) => x.id);
const build = (list: ConsoleNotice[]) => list.reduce<ConsoleNotice[]>(addNotice, []);

describe('addNotice', () => {
  const cases: Array<[name: string, added: ConsoleNotice[], expected: string[]]> = [
    ['five finished turns of five chats leave the last four', ['a', 'b', 'c', 'd', 'e'].map((s) => n(s, 'turn_completed')), ['b:turn_completed', 'c:turn_completed', 'd:turn_completed', 'e:turn_completed']],
    [
      'an approval among them is not counted and stays',
      [n('x', 'approval_request'), ...['a', 'b', 'c', 'd', 'e'].map((s) => n(s, 'turn_completed'))],
      ['x:approval_request', 'b:turn_completed', 'c:turn_completed', 'd:turn_completed', 'e:turn_completed'],
    ],
    [
      'errors are never evicted either, and other kinds count as turn notices',
      [n('a', 'error'), n('b', 'turn_stopped'), n('c', 'something_new'), n('d', 'turn_completed'), n('e', 'turn_completed'), n('f', 'turn_completed')],
      ['a:error', 'c:something_new', 'd:turn_completed', 'e:turn_completed', 'f:turn_completed'],
    ],
    ['an approval then a finished turn of the same chat leaves only the finished turn', [n('a', 'approval_request'), n('a', 'turn_completed')], ['a:turn_completed']],
    ['an error ends the waiting too', [n('a', 'question_asked'), n('a', 'error')], ['a:error']],
    ['an attention notice keeps the chat\'s other notices', [n('a', 'turn_completed'), n('a', 'approval_request'), n('a', 'question_asked')], ['a:turn_completed', 'a:approval_request', 'a:question_asked']],
    ['another chat\'s attention notice stays', [n('a', 'approval_request'), n('b', 'turn_completed')], ['a:approval_request', 'b:turn_completed']],
    ['the same id again moves to the end, once', [n('a', 'turn_completed'), n('b', 'turn_completed'), n('a', 'turn_completed')], ['b:turn_completed', 'a:turn_completed']],
  ];
  it.each(cases)('%s', (_name, added, expected) => {
    expect(ids(build(added))).toEqual(expected);
  });

  it('leaves the given list as it was', () => {
    const list = build([n('a', 'approval_request')]);
    addNotice(list, n('a', 'turn_completed'));
    expect(ids(list)).toEqual(['a:approval_request']);
  });
});

describe('notices of notifications', () => {
  const names = (id: string) => (id === 'named' ? '我的对话' : undefined);
  it.each([
    ['session_status', 'named', 'p', null],
    ['session_snapshot', 'named', 'p', null],
    ['shell_tasks_changed', 'named', 'p', null],
    ['turn_completed', '', 'p', null],
    ['turn_completed', 'named', 'other', null],
    ['turn_completed', 'named', 'p', '我的对话'],
    ['turn_completed', 'named', undefined, '我的对话'],
    ['error', 's_0123456789abcdef', 'p', 's_0123…abcdef'],
  ] as const)('%s of chat "%s" in project %s → %s', (kind, sessionId, projectId, name) => {
    const notice = noticeOf({ kind, sessionId, projectId, data: null }, 'p', names);
    expect(notice?.sessionName ?? null).toBe(name);
    if (notice) expect([notice.id, notice.data]).toEqual([sessionId + ':' + kind, {}]);
  });

  it('reads the older tenant field as the project', () => {
    expect(noticeOf({ kind: 'error', sessionId: 's', tenantId: 'other' }, 'p', names)).toBeNull();
  });

  it.each([
    ['approval_request', { reason: '  删除\n\n文件 ', toolName: 'run_shell' }, '删除 文件'],
    ['approval_request', { toolName: 'run_shell' }, 'run_shell'],
    ['question_asked', { question: '继续吗？' }, '继续吗？'],
    ['turn_completed', { summary: 'x'.repeat(161) }, 'x'.repeat(160) + '…'],
    ['turn_stopped', { summary: 42 }, ''],
    ['error', { error: 'HTTP 500' }, 'HTTP 500'],
    ['other', { summary: 'ignored' }, ''],
  ])('%s text from %j', (kind, data, text) => {
    expect(noticeText({ kind, data })).toBe(text);
  });

  it('titles by kind, any other kind as an error', () => {
    expect([noticeTitle(L, 'approval_request'), noticeTitle(L, 'turn_stopped'), noticeTitle(L, 'new_kind')]).toEqual([L.notifyApprovalRequest, L.notifyTurnStopped, L.notifyError]);
    expect(shortNoticeText('x'.repeat(160))).toBe('x'.repeat(160));
  });
});

describe('attention', () => {
  it('marks chats with an attention notice or a waiting status, never the active one', () => {
    const stack = build([n('a', 'approval_request'), n('b', 'turn_completed'), n('c', 'question_asked')]);
    const sessions = [{ sessionId: 'd', status: 'waiting_question' }, { sessionId: 'e', status: 'running' }, { sessionId: 'c', status: 'waiting_approval' }];
    expect([...chatsNeedingAttention(stack, sessions, 'c')].sort()).toEqual(['a', 'd']);
    expect(ids(withoutChat(stack, 'a'))).toEqual(['b:turn_completed', 'c:question_asked']);
  });
});
