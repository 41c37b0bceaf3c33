import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import katex from 'katex/dist/katex.js';
import { clearFormulaCache, loadMath } from './mathSupport';
import { MarkdownView } from './MarkdownView';
import { renderMarkdown } from './renderMarkdown';
import { useThrottledText } from './useThrottledText';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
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
    // KaTeX is a lazy chunk; on a busy machine it can take seconds to arrive (waits for the state, capped late).
    await vi.waitFor(() => expect(container.querySelector('.katex')).not.toBeNull());
  });

  it('leaves ordinary links to the browser', () => {
    const { container } = render(<MarkdownView text="[x](https://example.com)" />);
    const link = container.querySelector('a')!;
    expect(fireEvent.click(link)).toBe(true);
  });

  it('loads a remote image only when its placeholder is clicked, one image per click', () => {
    const resolveImage = vi.fn((_src: string) => undefined);
    const text = 'A ![chart](https://a.example/c.png?d=1) B [![logo](https://b.example/l.png)](https://b.example) ![own](own.png)';
    const { container, rerender } = render(<MarkdownView text={text} resolveImage={resolveImage} streaming />);
    const srcs = () => Array.from(container.querySelectorAll('img')).map((img) => img.getAttribute('src'));
    const buttons = () => Array.from(container.querySelectorAll<HTMLElement>('.cq-md-remote-img'));
    expect(srcs()).toEqual(['own.png']);
    expect(buttons().map((b) => b.textContent)).toEqual(['charta.example', 'logob.example']);

    const first = new MouseEvent('click', { bubbles: true, cancelable: true });
    buttons()[0].dispatchEvent(first);
    expect(srcs()).toEqual(['https://a.example/c.png?d=1', 'own.png']);
    expect(container.querySelector('img')!.alt).toBe('chart');
    // The placeholder inside a link loads its image and does not open the link.
    const second = new MouseEvent('click', { bubbles: true, cancelable: true });
    buttons()[0].dispatchEvent(second);
    expect(second.defaultPrevented).toBe(true);
    expect(srcs()).toEqual(['https://a.example/c.png?d=1', 'https://b.example/l.png', 'own.png']);

    // The reply goes on streaming: what was loaded stays loaded, a new remote image waits for its click.
    rerender(<MarkdownView text={text + ' ![more](https://c.example/m.png)'} resolveImage={resolveImage} />);
    expect(srcs()).toEqual(['https://a.example/c.png?d=1', 'https://b.example/l.png', 'own.png']);
    expect(buttons().map((b) => b.dataset.src)).toEqual(['https://c.example/m.png']);
    // Only the page's own images go to the resolver.
    expect(new Set(resolveImage.mock.calls.map(([src]) => src))).toEqual(new Set(['own.png']));
  });

  describe('formulas typeset off the first paint', () => {
    class FakeObserver {
      static all: FakeObserver[] = [];
      watched = new Set<Element>();
      disconnected = false;
      constructor(private readonly callback: IntersectionObserverCallback) {
        FakeObserver.all.push(this);
      }
      observe(el: Element) {
        this.watched.add(el);
      }
      unobserve(el: Element) {
        this.watched.delete(el);
      }
      disconnect() {
        this.disconnected = true;
        this.watched.clear();
      }
      show(els: Element[]) {
        const entries = els.map((target) => ({ target, isIntersecting: true }) as unknown as IntersectionObserverEntry);
        act(() => this.callback(entries, this as unknown as IntersectionObserver));
      }
    }

    it('typesets what is in sight before painting, the rest in idle time, and puts those in place from the cache on sight', async () => {
      await loadMath();
      clearFormulaCache();
      FakeObserver.all = [];
      vi.stubGlobal('IntersectionObserver', FakeObserver);
      const idle: Array<(deadline: IdleDeadline) => void> = [];
      const cancelIdle = vi.fn();
      vi.stubGlobal('requestIdleCallback', (run: (deadline: IdleDeadline) => void) => idle.push(run));
      vi.stubGlobal('cancelIdleCallback', cancelIdle);
      const slice = (ms: number) => act(() => idle.shift()!({ timeRemaining: () => ms, didTimeout: ms === 0 }));
      // Layout: the first formula sits on screen, the others far below it.
      vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
        const top = this.dataset.tex === 'a^2' ? 100 : 5_000;
        return { top, bottom: top + 20, left: 0, right: 100, width: 100, height: 20, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
      });
      const typeset = vi.spyOn(katex, 'renderToString');
      const text = 'on screen $a^2$\n\n' + 'filler\n\n'.repeat(3) + 'below $b_1$ and\n\n$$\n\\frac{c}{d}\n$$\n';
      const { container } = render(<MarkdownView text={text} />);
      const view = container.querySelector('.cq-md')!;
      const pending = () => Array.from(view.querySelectorAll<HTMLElement>('.cq-math-pending')).map((el) => el.dataset.tex);
      expect(view.querySelectorAll('.katex').length).toBe(1);
      expect(pending()).toEqual(['b_1', '\\frac{c}{d}\n']);
      expect(typeset).toHaveBeenCalledTimes(1);

      // Idle time typesets into the cache only: a slice with no time left still does one, the next the rest.
      slice(0);
      expect(typeset.mock.calls.map(([tex]) => tex)).toEqual(['a^2', 'b_1']);
      slice(50);
      expect(typeset).toHaveBeenCalledTimes(3);
      expect(idle).toHaveLength(0);
      expect(pending()).toEqual(['b_1', '\\frac{c}{d}\n']);

      // Coming into sight costs no typesetting, and the view ends as an immediate rendering (an export).
      const observer = FakeObserver.all.at(-1)!;
      expect(observer.watched.size).toBe(2);
      observer.show([view.querySelector('[data-tex="b_1"]')!]);
      expect(pending()).toEqual(['\\frac{c}{d}\n']);
      observer.show(Array.from(observer.watched));
      expect(pending()).toEqual([]);
      const immediate = document.createElement('div');
      immediate.innerHTML = renderMarkdown(text);
      expect(view.innerHTML).toBe(immediate.innerHTML);
      expect(typeset).toHaveBeenCalledTimes(3);

      // Another view of the same text takes everything from the cache; unmounting stops its idle work.
      const { container: again } = render(<MarkdownView text={text} />);
      expect(again.querySelectorAll('.katex').length).toBe(1);
      expect(again.querySelectorAll('.cq-math-pending').length).toBe(2);
      expect(idle).toHaveLength(1);
      cleanup();
      expect(observer.disconnected).toBe(true);
      expect(cancelIdle).toHaveBeenCalled();
      expect(typeset).toHaveBeenCalledTimes(3);
    });
  });
});
