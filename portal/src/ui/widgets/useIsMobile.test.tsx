import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useIsMobile } from './useIsMobile';

function Probe() {
  return <p>{useIsMobile() ? 'mobile' : 'wide'}</p>;
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('useIsMobile', () => {
  it('follows the media query', () => {
    let listener: (() => void) | null = null;
    const mq = {
      matches: true,
      addEventListener: (_: string, cb: () => void) => (listener = cb),
      removeEventListener: () => (listener = null),
    };
    const matchMedia = vi.fn(() => mq);
    vi.stubGlobal('matchMedia', matchMedia);
    render(<Probe />);
    expect(matchMedia).toHaveBeenCalledWith('(max-width: 720px)');
    expect(screen.getByText('mobile')).toBeTruthy();
    mq.matches = false;
    act(() => listener?.());
    expect(screen.getByText('wide')).toBeTruthy();
  });

  it('is false without media queries', () => {
    vi.stubGlobal('matchMedia', undefined);
    render(<Probe />);
    expect(screen.getByText('wide')).toBeTruthy();
  });
});
