import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Tooltip } from './Tooltip';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('Tooltip', () => {
  it('shows after the delay on hover, hides on leave, Escape and blur', () => {
    render(
      <Tooltip content="提示" placement="bottom">
        <button>b</button>
      </Tooltip>,
    );
    const button = screen.getByText('b');
    fireEvent.mouseEnter(button.parentElement!);
    act(() => vi.advanceTimersByTime(249));
    expect(screen.queryByRole('tooltip')).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    const tip = screen.getByRole('tooltip');
    expect(tip.textContent).toBe('提示');
    expect(tip.className).toBe('cq-tip cq-tip-bottom');
    expect(tip.parentElement).toBe(document.body);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('tooltip')).toBeNull();

    act(() => button.focus());
    act(() => vi.advanceTimersByTime(250));
    expect(screen.getByRole('tooltip')).toBeTruthy();
    act(() => button.blur());
    expect(screen.queryByRole('tooltip')).toBeNull();

    fireEvent.mouseEnter(button.parentElement!);
    fireEvent.mouseLeave(button.parentElement!);
    act(() => vi.advanceTimersByTime(500));
    expect(screen.queryByRole('tooltip')).toBeNull();
  });

  it('shows nothing when disabled', () => {
    render(
      <Tooltip content="提示" disabled delay={10}>
        <button>b</button>
      </Tooltip>,
    );
    fireEvent.mouseEnter(screen.getByText('b').parentElement!);
    act(() => vi.advanceTimersByTime(100));
    expect(screen.queryByRole('tooltip')).toBeNull();
  });
});
