// A long chat must cost a streamed batch no more than a short one: the reduction continues from where it
// was and the timeline list draws again only the rows the batch touched. A chat of 2,000 turns (all its
// events held, as after loading every earlier page) against one of 20, each streaming a reply, one batch of
// deltas per run: added to the chat's log, reduced, read for what the chat view shows beside the rows (the
// run's phase, the context size, the to-do list) and drawn by the real rows (jsdom: React's and our work,
// not the browser's layout).
import { act, render } from '@testing-library/react';
import { afterAll, describe } from 'vitest';
import { pairedBench } from '../../../../bench/paired';
import { EventLog } from '../../session/eventLog';
import type { SessionEvent } from '../../session/records';
import { contextUsageOf, createTodoTracker, runPhaseOf } from '../../timeline/derived';
import { reduceTimeline } from '../../timeline/reduceTimeline';
import type { TimelineState } from '../../timeline/types';
import { TimelineList } from './TimelineList';

function turns(count: number): SessionEvent[] {
  const out: SessionEvent[] = [];
  const push = (type: string, data: Record<string, unknown> = {}) =>
    out.push({ sessionId: 's', seq: out.length + 1, ts: new Date(Date.UTC(2025, 0, 1) + out.length * 1000).toISOString(), type, data });
  for (let t = 0; t < count; t++) {
    push('turn_start', { input: `第 ${t} 个任务：整理日志` });
    for (let i = 0; i < 4; i++) push('assistant_delta', { text: `第 ${i} 段回答，包含 **重点** 与 \`code\`。\n` });
    push('assistant_message', { text: '', usage: { input: 1200, output: 300 } });
    push('tool_proposed', { reqId: `t${t}`, name: 'run_shell', arguments: { command: 'ls -la' } });
    push('tool_started', { reqId: `t${t}`, name: 'run_shell' });
    push('tool_finished', { reqId: `t${t}`, name: 'run_shell', status: 'ok', result_preview: 'a\nb', duration: 12 });
    push('turn_end', { status: 'completed', iterations: 1 });
  }
  push('turn_start', { input: '最后一个任务' });
  return out;
}

/** A mounted chat of `count` turns with a reply streaming; each step adds one batch of deltas. */
function streamingChat(count: number): { step: () => void; unmount: () => void } {
  let events = EventLog.of(turns(count));
  let state: TimelineState = reduceTimeline(null, events);
  const view = render(<TimelineList items={state.rows} />);
  const todos = createTodoTracker();
  const beside: unknown[] = [];
  const step = () => {
    const batch: SessionEvent[] = [];
    for (let i = 0; i < 5; i++) {
      const seq = events.length + batch.length + 1;
      batch.push({ sessionId: 's', seq, ts: new Date(Date.UTC(2025, 0, 2) + seq).toISOString(), type: 'assistant_delta', data: { text: '继续 ' } });
    }
    // As the chat's event feed hands a batch on: a new version of its log with the batch at its end.
    events = events.append(batch);
    state = reduceTimeline(state, events);
    beside[0] = runPhaseOf(events, 'running');
    beside[1] = contextUsageOf(events);
    beside[2] = todos(events);
    act(() => view.rerender(<TimelineList items={state.rows} />));
  };
  return { step, unmount: () => act(() => view.unmount()) };
}

const long = streamingChat(2_000);
const short = streamingChat(20);

describe('a streamed batch in a long chat', () => {
  // Work React still has scheduled must not outlive the page it draws on.
  afterAll(() => {
    long.unmount();
    short.unmount();
  });
  pairedBench('streamed batch in a chat of 2,000 turns against 20', { name: '2,000 turns', run: long.step, repeat: 40 }, { name: '20 turns', run: short.step, repeat: 40 }, {
    rounds: 9,
    warmup: 1,
    goal: 1.2,
  });
});
