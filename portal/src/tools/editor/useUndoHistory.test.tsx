import { act, renderHook } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useUndoHistory, type CommitOptions } from './useUndoHistory';

function useHarness(initial: string) {
  const [value, setValue] = useState(initial);
  const history = useUndoHistory(value, setValue);
  return { value, setValue, ...history };
}

describe('useUndoHistory', () => {
  beforeEach(() => vi.useFakeTimers({ now: 1_000_000 }));
  afterEach(() => vi.useRealTimers());

  /** Commits each text after `gap` ms, then counts the undo steps back to the start. */
  function stepsFor(texts: string[], gap: number, options?: CommitOptions[]): number {
    const { result } = renderHook(() => useHarness(''));
    texts.forEach((t, i) => {
      act(() => vi.advanceTimersByTime(gap));
      act(() => result.current.commit(t, options?.[i]));
    });
    let steps = 0;
    while (result.current.canUndo) {
      act(() => result.current.undo());
      steps++;
    }
    expect(result.current.value).toBe('');
    return steps;
  }

  it.each([
    ['typing fast is one step', ['a', 'ab', 'abc'], 100, undefined, 1],
    ['600 ms pauses give three', ['a', 'ab', 'abc'], 600, undefined, 3],
    ['599 ms still coalesces', ['a', 'ab', 'abc'], 599, undefined, 1],
    ['coalesce false is a step of its own', ['a', 'ab', 'abc'], 10, [{}, { coalesce: false }, {}], 2],
    ['a different key starts a step', ['a', 'ab', 'abc'], 10, [{ key: 'x' }, { key: 'x' }, { key: 'y' }], 2],
    ['an unchanged value commits nothing', ['a', 'a', 'a'], 700, undefined, 1],
  ])('%s', (_n, texts, gap, options, steps) => {
    expect(stepsFor(texts, gap, options)).toBe(steps);
  });

  it('undo and redo walk the stacks; a new commit clears redo; undo ends coalescing', () => {
    const { result } = renderHook(() => useHarness('x'));
    act(() => result.current.commit('x1'));
    act(() => vi.advanceTimersByTime(700));
    act(() => result.current.commit('x12'));
    act(() => result.current.undo());
    expect(result.current.value).toBe('x1');
    expect(result.current.canRedo).toBe(true);
    act(() => result.current.redo());
    expect(result.current.value).toBe('x12');
    act(() => result.current.undo());
    // Right after an undo, typing is a new step even within the window.
    act(() => result.current.commit('x1z'));
    expect(result.current.canRedo).toBe(false);
    act(() => result.current.undo());
    expect(result.current.value).toBe('x1');
  });

  it('a value from outside resets the history', () => {
    const { result } = renderHook(() => useHarness('a'));
    act(() => result.current.commit('ab'));
    act(() => result.current.setValue('reloaded'));
    expect(result.current.canUndo).toBe(false);
    expect(result.current.canRedo).toBe(false);
  });
});
