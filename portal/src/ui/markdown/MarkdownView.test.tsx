import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MarkdownView } from './MarkdownView';
import { useThrottledText } from './useThrottledText';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function Throttled({ text, streaming }: { text: string; streaming: boolean }) {
  return <p>{useThrottledText(text, streaming)}</p>;
}

describe('useThrottledText', () => {
  it('shows every change at once when not streaming, at most every 100 ms while streaming', () => {
    vi.useFakeTimers();
    const { container, rerender } = render(<Throttled text="a" streaming={false} />);
    rerender(<Throttled text="ab" streaming={false} />);
    expect(container.textContent).toBe('ab');
    act(() => vi.advanceTimersByTime(200));
    rerender(<Throttled text="abc" streaming />);
    expect(container.textContent).toBe('abc');
    act(() => vi.advanceTimersByTime(30));
    rerender(<Throttled text="abcd" streaming />);
    rerender(<Throttled text="abcde" streaming />);
    expect(container.textContent).toBe('abc');
    act(() => vi.advanceTimersByTime(69));
    expect(container.textContent).toBe('abc');
    act(() => vi.advanceTimersByTime(1));
    expect(container.textContent).toBe('abcde');
    act(() => vi.advanceTimersByTime(200));
    rerender(<Throttled text="abcdef" streaming />);
    expect(container.textContent).toBe('abcdef');
    // The stream ends: the final text shows at once and a pending update is dropped.
    rerender(<Throttled text="abcdefg" streaming />);
    rerender(<Throttled text="final" streaming={false} />);
    expect(container.textContent).toBe('final');
    act(() => vi.advanceTimersByTime(200));
    expect(container.textContent).toBe('final');
  });
});

describe('MarkdownView', () => {
  it('renders into a cq-md block with the extra class and forwards its ref', () => {
    const ref = { current: null as HTMLDivElement | null };
    const { container } = render(<MarkdownView ref={ref} text={'# Hi\n\n<b>x</b>'} className="reply" />);
    const view = container.querySelector('.cq-md')!;
    expect(view.className).toBe('cq-md reply');
    expect(ref.current).toBe(view);
    expect(view.querySelector('h1')!.id).toBe('hi');
    expect(view.querySelector('b')).toBeNull();
  });

  it('scrolls to an anchor inside the view instead of navigating', () => {
    const { container } = render(<MarkdownView text={'[go](#%E7%AC%AC%E4%BA%8C)\n\n# 第二'} />);
    const heading = container.querySelector('h1')!;
    const scroll = vi.fn();
    heading.scrollIntoView = scroll;
    const link = container.querySelector('a')!;
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    link.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(scroll).toHaveBeenCalledWith({ block: 'start' });
  });

  it('resolves images once each: kept, replaced, dropped, or loaded later', async () => {
    let finish!: (url: string | null) => void;
    const resolveImage = vi.fn((src: string) => {
      if (src === 'keep.png') return undefined;
      if (src === 'local.png') return 'blob:local';
      if (src === 'remote.png') return null;
      return new Promise<string | null>((r) => (finish = r));
    });
    const text = '![a](keep.png) ![b](local.png) ![c](remote.png) ![d](slow.png)';
    const { container, rerender } = render(<MarkdownView text={text} resolveImage={resolveImage} />);
    const [keep, local, remote, slow] = Array.from(container.querySelectorAll('img'));
    expect(keep.getAttribute('src')).toBe('keep.png');
    expect(local.getAttribute('src')).toBe('blob:local');
    expect(remote.hasAttribute('src')).toBe(false);
    expect(remote.className).toBe('cq-img-failed');
    expect(slow.className).toBe('cq-img-loading');
    expect(slow.getAttribute('src')).toMatch(/^data:image\/gif;base64,/);
    await act(async () => finish('blob:slow'));
    expect(slow.getAttribute('src')).toBe('blob:slow');
    expect(slow.className).toBe('');
    rerender(<MarkdownView text={text} resolveImage={resolveImage} />);
    expect(resolveImage).toHaveBeenCalledTimes(4);
  });

  it('renders again with math once math support has arrived', async () => {
    const { container } = render(<MarkdownView text="energy $E=mc^2$" />);
    await vi.waitFor(() => expect(container.querySelector('.katex')).not.toBeNull());
  });

  it('leaves ordinary links to the browser', () => {
    const { container } = render(<MarkdownView text="[x](https://example.com)" />);
    const link = container.querySelector('a')!;
    expect(fireEvent.click(link)).toBe(true);
  });
});
