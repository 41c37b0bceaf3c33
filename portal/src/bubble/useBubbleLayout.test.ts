import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBubbleLayout } from './useBubbleLayout';

// A step is an action of the hook, a wait in milliseconds, or a check of the layout and message shown.
// ['late', text, ms]: a message whose page is drawn only after ms (one act: React renders at its end).
type Step =
  | 'enter'
  | 'leave'
  | 'closeHint'
  | 'beforeDrag'
  | 'afterDrag'
  | 'freeze'
  | 'thaw'
  | ['message', string]
  | ['late', string, number]
  | number
  | ['is', string, (string | null)?];

function play(steps: Step[]) {
  const sent: string[] = [];
  const { result, unmount } = renderHook(() => useBubbleLayout((l) => sent.push(l)));
  steps.forEach((step, i) => {
    const h = result.current;
    if (typeof step === 'number') act(() => void vi.advanceTimersByTime(step));
    else if (Array.isArray(step) && step[0] === 'message') act(() => h.showMessage(step[1]));
    else if (Array.isArray(step) && step[0] === 'late') {
      const [, text, ms] = step;
      act(() => {
        h.showMessage(text);
        vi.advanceTimersByTime(ms);
      });
    }
    else if (Array.isArray(step)) {
      const [, layout, message] = step;
      expect({ step: i, layout: h.layout }).toEqual({ step: i, layout });
      if (message !== undefined) expect({ step: i, message: h.message }).toEqual({ step: i, message });
    } else if (step === 'freeze') h.frozenRef.current = true;
    else if (step === 'thaw') h.frozenRef.current = false;
    else act(() => (step === 'enter' ? h.onEnter : step === 'leave' ? h.onLeave : h[step])());
  });
  return { sent, result, unmount };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('useBubbleLayout', () => {
  it('opens the panel after 150 ms of hovering and closes it 300 ms after leaving', () => {
    const { sent } = play(['enter', 149, ['is', 'collapsed'], 1, ['is', 'panel'], 'leave', 299, ['is', 'panel'], 1, ['is', 'collapsed']]);
    expect(sent).toEqual(['panel', 'collapsed']);
  });

  it('a short pass over the ball opens nothing, and coming back in time keeps the panel', () => {
    expect(play(['enter', 100, 'leave', 400, ['is', 'collapsed']]).sent).toEqual([]);
    expect(play(['enter', 150, 'leave', 200, 'enter', 1000, ['is', 'panel']]).sent).toEqual(['panel']);
  });

  it('a message shows the toast for 6 s, then collapses', () => {
    const { sent } = play([['message', 'done'], ['is', 'toast', 'done'], 5999, ['is', 'toast'], 1, ['is', 'collapsed', null]]);
    expect(sent).toEqual(['toast', 'collapsed']);
  });

  it('the 6 s count from when the page draws the toast, however long a busy machine took to draw it', () => {
    const { sent } = play([['late', 'done', 8000], ['is', 'toast', 'done'], 5999, ['is', 'toast', 'done'], 1, ['is', 'collapsed', null]]);
    expect(sent).toEqual(['toast', 'collapsed']);
  });

  it('a second message restarts the 6 s', () => {
    play([['message', 'a'], 4000, ['message', 'b'], 4000, ['is', 'toast', 'b'], 2000, ['is', 'collapsed', null]]);
  });

  it('a message while hovering shows the panel, which stays after the 6 s; leaving then collapses', () => {
    const { sent } = play([
      'enter',
      150,
      ['message', 'done'],
      ['is', 'panel', 'done'],
      6000,
      ['is', 'panel', null],
      'leave',
      300,
      ['is', 'collapsed'],
    ]);
    expect(sent).toEqual(['panel', 'collapsed']);
  });

  it('leaving while a message shows goes back to the toast', () => {
    play([['message', 'done'], 'enter', 150, ['is', 'panel'], 'leave', 300, ['is', 'toast', 'done']]);
  });

  it('after the close button hovering does not reopen until the pointer left and came back', () => {
    play([
      'enter',
      150,
      'closeHint',
      ['is', 'collapsed'],
      'enter',
      500,
      ['is', 'collapsed'],
      'leave',
      300,
      'enter',
      150,
      ['is', 'panel'],
    ]);
  });

  it('a drag collapses, freezes every change, and afterwards restores toast or collapsed', () => {
    const { sent } = play([
      'enter',
      150,
      ['message', 'done'],
      'beforeDrag',
      ['is', 'collapsed'],
      'freeze',
      'enter',
      150,
      ['message', 'again'],
      ['is', 'collapsed', 'again'],
      'thaw',
      'afterDrag',
      ['is', 'toast', 'again'],
      6000,
      ['is', 'collapsed', null],
    ]);
    expect(sent).toEqual(['panel', 'collapsed', 'toast', 'collapsed']);
  });

  it('asking for the layout already shown sends nothing; unmounting cancels every timer', () => {
    const { sent, unmount } = play(['beforeDrag', 'afterDrag', ['message', 'x'], 'enter']);
    expect(sent).toEqual(['toast']);
    unmount();
    act(() => void vi.advanceTimersByTime(10_000));
    expect(sent).toEqual(['toast']);
    expect(vi.getTimerCount()).toBe(0);
  });
});
