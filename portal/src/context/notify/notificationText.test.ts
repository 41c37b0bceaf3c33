import { describe, expect, it } from 'vitest';
import type { NodeSessionSummary } from '../../lib/hub/nodeSessions';
import { notificationText, toastLinkFor, toastTitleKey } from './notificationText';

const session = { sessionId: 's1', projectId: 'p 1', name: '  Known   chat ', lastUserMessage: 'from the list' } as NodeSessionSummary;

describe('notificationText', () => {
  it.each([
    ['turn_completed', { sessionName: '  Fix   the  login ', summary: 'All done' }, undefined, { meta: 'Fix the login', body: 'All done' }],
    ['turn_stopped', { lastUserMessage: ' rerun\n tests ', summary: 'x' }, undefined, { body: 'rerun tests' }],
    ['approval_request', { toolName: 'shell', reason: 'rm -rf build' }, undefined, { body: 'shell · rm -rf build' }],
    ['approval_request', { reason: 'only a reason', toolName: 42 }, undefined, { body: 'only a reason' }],
    ['question_asked', { question: 'Which folder?' }, session, { meta: 'Known chat', body: 'Which folder?' }],
    ['error', { message: 'boom' }, session, { meta: 'Known chat', body: 'boom' }],
    ['something_new', {}, session, { meta: 'Known chat', body: 'from the list' }],
    ['turn_completed', null, undefined, {}],
  ])('%s %j', (kind, data, known, want) => {
    expect(notificationText(kind, data, known)).toEqual(want);
  });
});

describe('toastTitleKey', () => {
  it.each([
    ['question_asked', 'toast.question_asked'],
    ['something_new', null],
    ['__proto__', null],
    ['toString', null],
  ])('%s → %s', (kind, key) => expect(toastTitleKey(kind)).toBe(key));
});

describe('toastLinkFor', () => {
  it.each([
    ['a chat with its project', { fleetId: 'f/1', nodeId: 'n1', payload: { sessionId: 's 1', projectId: 'p1' } }, '/fleets/f%2F1/nodes/n1/sessions/p/p1/s/s%201'],
    ['the project taken from the known chat', { fleetId: 'f', nodeId: 'n1', payload: { sessionId: 's1', projectId: '' } }, '/fleets/f/nodes/n1/sessions/p/p%201/s/s1'],
    ['an unknown chat without project', { fleetId: 'f', nodeId: 'n1', payload: { sessionId: 'zz' } }, '/fleets/f/nodes/n1/sessions/s/zz'],
    ['no fleet', { fleetId: '', nodeId: 'n1', payload: { sessionId: 's1' } }, '/workspace'],
    ['no chat', { fleetId: 'f', nodeId: 'n1', payload: { sessionId: 7 } }, '/workspace'],
  ])('%s', (_, notify, want) => {
    expect(toastLinkFor(notify, [session])).toBe(want);
  });
});
