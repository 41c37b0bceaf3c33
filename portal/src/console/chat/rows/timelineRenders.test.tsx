import { cleanup, render } from '@testing-library/react';
import { memo } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SessionEvent } from '../../session/records';
import { reduceTimeline } from '../../timeline/reduceTimeline';
import type { TimelineItem, TimelineState } from '../../timeline/types';

// Which rows draw again when a batch arrives: only those the batch touched, also once the live list is
// capped and loses events at its front on every batch.

const renders: number[] = [];
const counting = (name: string) =>
  memo(function Counted({ item }: { item: TimelineItem }) {
    renders.push(item.id);
    return <div className="cq-row" data-kind={name} data-id={item.id} />;
  });

vi.mock('./UserRow', () => ({ UserRow: counting('user') }));
vi.mock('./AssistantRow', () => ({ AssistantRow: counting('assistant') }));
vi.mock('./ToolRow', () => ({ ToolRow: counting('tool') }));
vi.mock('./TurnEndRow', () => ({ TurnEndRow: counting('turnEnd') }));

const { TimelineList } = await import('./TimelineList');

afterEach(() => {
  cleanup();
  renders.length = 0;
});

function chat(turns: number, deltas: number): SessionEvent[] {
  const out: SessionEvent[] = [];
  const push = (type: string, data: Record<string, unknown> = {}) => out.push({ seq: out.length + 1, ts: '', type, data });
  for (let t = 0; t < turns; t++) {
    push('turn_start', { input: `q${t}` });
    for (let i = 0; i < deltas; i++) push('assistant_delta', { text: 'x' });
    push('assistant_message', { text: '' });
    push('tool_proposed', { reqId: `r${t}` });
    push('tool_finished', { reqId: `r${t}`, status: 'ok' });
    push('turn_end', { status: 'completed' });
  }
  return out;
}

describe('drawing a batch', () => {
  // 4 rows per turn; with few events per turn the held rows span many groups of chunks, whose bounds must
  // not move with the front.
  it.each([
    { deltas: 8, perTurn: 13 },
    { deltas: 0, perTurn: 5 },
  ])('draws only the rows a batch touched, while the capped list loses its front ($perTurn events a turn)', ({ deltas, perTurn }) => {
    const all = chat(1_000, deltas);
    const CAP = 3_000;
    let held = all.slice(0, CAP);
    let state: TimelineState = reduceTimeline(null, held);
    const view = render(<TimelineList items={state.rows} />);
    const first = renders.length;
    expect(first).toBe(state.rows.length);

    for (let end = CAP + perTurn; end <= CAP + perTurn * 40; end += perTurn) {
      renders.length = 0;
      held = all.slice(end - CAP, end);
      state = reduceTimeline(state, held);
      view.rerender(<TimelineList items={state.rows} />);
      // The new turn's rows, and the reply that stops being the latest one (it loses its emphasis).
      expect(renders.length).toBeLessThanOrEqual(5);
      expect(renders.every((id) => id > end - 2 * perTurn)).toBe(true);
    }
    expect(view.container.querySelectorAll('.cq-row')).toHaveLength(state.rows.length);
    expect(Number(view.container.querySelector('.cq-row')!.getAttribute('data-id'))).toBeGreaterThanOrEqual(held[0]!.seq);
  });
});
