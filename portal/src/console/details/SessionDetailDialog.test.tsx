import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient, SessionEvent, TurnsPage } from '../../lib/node';
import { DEFAULT_CONSOLE_LABELS as L, formatLabel } from '../../ui/labels';
import { computeSessionStats } from './sessionStats';
import { SessionDetailDialog } from './SessionDetailDialog';

afterEach(cleanup);

const events = (n: number, turns = 0): SessionEvent[] => {
  const out: SessionEvent[] = [];
  for (let i = 0; i < turns; i++) {
    out.push({ seq: out.length + 1, ts: '2025-01-01T09:00:00Z', type: 'turn_start', data: { input: 'ask ' + (i + 1) } });
    out.push({ seq: out.length + 1, ts: '2025-01-01T09:01:00Z', type: 'turn_end', data: { status: 'completed' } });
  }
  while (out.length < n) out.push({ seq: out.length + 1, ts: '2025-01-01T09:02:00Z', type: out.length % 7 ? 'llm_request' : 'error', data: { n: out.length } });
  return out;
};

const turn = (startSeq: number, extra: Record<string, unknown> = {}) => ({
  startSeq,
  endSeq: startSeq + 1,
  startedAt: '2025-01-01T09:00:00Z',
  endedAt: '2025-01-01T09:00:30Z',
  status: 'completed',
  input: 'q' + startSeq,
  reply: 'a' + startSeq,
  actor: null,
  inputs: [{ seq: startSeq, text: 'q' + startSeq, actor: null, attachments: [] }],
  userCount: 1,
  producedFiles: [],
  ...extra,
});

function client(pages: Array<TurnsPage | Error>) {
  const getSessionTurns = vi.fn(async () => {
    const next = pages.shift();
    if (!next) throw new Error('no more pages scripted');
    if (next instanceof Error) throw next;
    return next;
  });
  const getSessionTurnReply = vi.fn(async () => ({ startSeq: 0, endSeq: 0, status: 'completed', startedAt: '', endedAt: null, userMessages: [], reply: { text: 'full reply' }, truncated: true, producedFiles: ['out.txt'] }));
  const readSessionAttachment = vi.fn(async () => ({ name: 'a.png', mimeType: 'image/png', base64: 'AAAA' }));
  return { client: { getSessionTurns, getSessionTurnReply, readSessionAttachment } as unknown as NodeClient, getSessionTurns, getSessionTurnReply };
}

const open = (c: NodeClient, held: SessionEvent[]) =>
  render(<SessionDetailDialog client={c} projectId="p" sessionId="s1" stats={computeSessionStats(held)} events={held} onClose={() => {}} />);

const numbers = () => [...document.querySelectorAll('.cq-sd-table tbody tr')].map((r) => r.querySelector('.cq-sd-num')!.textContent);

describe('SessionDetailDialog', () => {
  it('without the node\'s turn index shows the held turns, numbered from the oldest, that cannot be opened', async () => {
    const c = client([new Error('404 not found')]);
    open(c.client, events(6, 3));
    await screen.findByText(L.sdTurnsFailed + ': 404 not found');
    expect(numbers()).toEqual(['3', '2', '1']);
    expect([...document.querySelectorAll('.cq-sd-table tbody tr td:nth-child(5)')].map((td) => td.textContent)).toEqual(['—', '—', '—']);
    expect(document.querySelector('.cq-sd-row-open')).toBeNull();
    expect(screen.getByText(formatLabel(L.sdEventHint, { n: 6 }))).toBeTruthy();
  });

  it('numbers node turns from the total, badges further messages and attachments, and loads earlier turns down to #1', async () => {
    const att = { name: 'a.png', mimeType: 'image/png', path: 'uploads/a.png' };
    const three = turn(40, {
      userCount: 3,
      inputs: [
        { seq: 40, text: 'one', attachments: [att] },
        { seq: 41, text: 'two', attachments: [att] },
        { seq: 42, text: 'three' },
      ],
    });
    const c = client([
      { turns: [turn(30), three], total: 3, userTotal: 5, hasMore: true, earliestSeq: 30 },
      { turns: [turn(10), turn(30)], total: 3, userTotal: 5, hasMore: false, earliestSeq: 10 },
    ]);
    open(c.client, events(4, 2));
    await waitFor(() => expect(numbers()).toEqual(['3', '2']));
    expect(c.getSessionTurns).toHaveBeenLastCalledWith('p', 's1', { limit: 20 });
    const newest = document.querySelector('.cq-sd-table tbody tr')!;
    expect(newest.querySelector('[data-badge="supplement"]')!.textContent).toBe(formatLabel(L.sdSupplement, { n: 2 }));
    expect(newest.querySelector('[data-badge="attachments"]')!.textContent).toBe('2');
    expect(document.querySelector('.cq-sd-card-value')!.textContent).toBe('3');
    expect(screen.getByText(formatLabel(L.sdLoadedTurns, { n: 2 }), { selector: '[data-hint]' })).toBeTruthy();

    fireEvent.click(screen.getByText(L.sdLoadEarlierTurns));
    await waitFor(() => expect(numbers()).toEqual(['3', '2', '1']));
    expect(c.getSessionTurns).toHaveBeenLastCalledWith('p', 's1', { before: 30, limit: 20 });
    expect(screen.queryByText(L.sdLoadEarlierTurns)).toBeNull();

    // A node row opens the turn's details from the node.
    fireEvent.click(newest);
    await screen.findByText('full reply');
    expect(c.getSessionTurnReply).toHaveBeenCalledWith('p', 's1', 40);
    expect(screen.getByText(L.sdTurnTruncated)).toBeTruthy();
    expect([...document.querySelectorAll('.cq-td-message-text')].map((m) => m.textContent)).toEqual(['one', 'two', 'three']);
    expect(screen.getByText('out.txt')).toBeTruthy();
  });

  it('logs the last 300 of 450 held events, errors marked apart', async () => {
    const c = client([{ turns: [], total: 0, userTotal: 0, hasMore: false, earliestSeq: 0 }]);
    open(c.client, events(450));
    await screen.findByText(L.sdEmpty);
    const items = document.querySelectorAll('.cq-sd-log-list li');
    expect(items).toHaveLength(300);
    expect((items[0] as HTMLElement).dataset.seq).toBe('151');
    expect(screen.getByText(formatLabel(L.sdLogTruncated, { n: 300, total: 450 }))).toBeTruthy();
    expect(document.querySelector('.cq-sd-log-list li[data-seq="155"]')!.getAttribute('data-kind')).toBe('error');
  });
});
