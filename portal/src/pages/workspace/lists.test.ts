import { describe, expect, it } from 'vitest';
import { taskStatusLabel, taskStatusTagClass } from './chatStatus';
import { lastFilledPage, pageCount, pageRange, pinnedFirst } from './pager';
import { taskPath } from './TasksTab';

// The chat status words and colours, the pager's numbers and the pinned-first order.

const en: Record<string, string> = {
  'ws.stRunning': 'Running',
  'ws.stWaitingApproval': 'Approval needed',
  'ws.stWaitingQuestion': 'Answer needed',
  'ws.stCompleted': 'Completed',
  'ws.stStopped': 'Stopped',
  'ws.stError': 'Error',
  'ws.stInterrupted': 'Interrupted',
  'ws.stIdle': 'Idle',
};
const t = (key: string) => en[key] ?? '!' + key;

describe('chat status', () => {
  it.each([
    ['running', 'Running', 'ws-tag-run'],
    ['waiting_approval', 'Approval needed', 'ws-tag-warn'],
    ['waiting_question', 'Answer needed', 'ws-tag-warn'],
    ['completed', 'Completed', 'ws-tag-ok'],
    ['stopped', 'Stopped', null],
    ['error', 'Error', 'ws-tag-err'],
    ['interrupted', 'Interrupted', null],
    ['', 'Idle', null],
    // A device reports a chat at rest as "idle": the label, never the raw word.
    ['idle', 'Idle', null],
    ['paused_by_admin', 'paused_by_admin', null],
    ['toString', 'toString', null],
  ])('%j reads %j with tag class %j', (status, label, tag) => {
    expect(taskStatusLabel(status, t)).toBe(label);
    expect(taskStatusTagClass(status)).toBe(tag);
  });
});

describe('pager', () => {
  it.each([
    // total, page, size → pages, from, to, last filled page
    [0, 0, 100, 1, 0, 0, 0],
    [1, 0, 100, 1, 1, 1, 0],
    [100, 0, 100, 1, 1, 100, 0],
    [250, 2, 100, 3, 201, 250, 2],
    [150, 2, 100, 2, 201, 150, 1],
    [45, 4, 10, 5, 41, 45, 4],
  ])('total %i on page %i of %i', (total, page, size, pages, from, to, last) => {
    expect(pageCount(total, size)).toBe(pages);
    expect(pageRange(total, page, size)).toEqual({ from, to });
    expect(lastFilledPage(total, size)).toBe(last);
  });

  it('puts pinned rows first, each part in the order given', () => {
    const rows = [1, 2, 3, 4, 5, 6];
    expect(pinnedFirst(rows, (n) => n === 5 || n === 2)).toEqual([2, 5, 1, 3, 4, 6]);
    expect(pinnedFirst(rows, () => false)).toEqual(rows);
  });
});

it('a chat opens in its device console, ids encoded', () => {
  expect(taskPath({ fleetId: 'f1', nodeId: 'n/1', projectId: 'p 1', sessionId: 's?1' })).toBe('/fleets/f1/nodes/n%2F1/sessions/p/p%201/s/s%3F1');
});
