import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, waitFor } from '@testing-library/react';
import { TOAST_CLEAR_ATTR } from '../../context/notify/toastClearance';

vi.mock('../../context/notify/NotifyProvider', () => ({
  useToasts: () => ({ toasts: [{ id: 1, title: 'Task completed' }], dismissToast: () => {} }),
}));
const { ToastStack } = await import('./ToastStack');

const rect = (left: number, top: number, right: number, bottom: number) =>
  ({ left, top, right, bottom, x: left, y: top, width: right - left, height: bottom - top, toJSON: () => ({}) }) as DOMRect;

describe('ToastStack', () => {
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  it('stands above a composer under its column, and where the style sheet puts it without one', () => {
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(800);
    const spy = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      if (this.hasAttribute(TOAST_CLEAR_ATTR)) return rect(300, 680, 1280, 800);
      if (this.classList.contains('toast-stack')) return rect(904, 700, 1264, 784);
      return rect(0, 0, 0, 0);
    });
    const composer = (
      <div {...{ [TOAST_CLEAR_ATTR]: '' }}>
        <button>Send</button>
      </div>
    );
    const { container } = render(
      <>
        {composer}
        <ToastStack />
      </>,
    );
    expect(container.querySelector<HTMLElement>('.toast-stack')!.style.bottom).toBe('128px');

    cleanup();
    spy.mockClear();
    const alone = render(<ToastStack />).container.querySelector<HTMLElement>('.toast-stack')!;
    expect(alone.style.bottom).toBe('');
  });

  it('rises above a card to keep clear that comes while the toast shows', async () => {
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(844);
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      if (this.dataset.card !== undefined) return rect(16, 490, 374, 680);
      if (this.hasAttribute(TOAST_CLEAR_ATTR)) return rect(16, 690, 374, 844);
      if (this.classList.contains('toast-stack')) return rect(8, 700, 382, 828);
      return rect(0, 0, 0, 0);
    });
    const keep = { [TOAST_CLEAR_ATTR]: '' };
    const page = (card: boolean) => (
      <>
        {card && <section data-card="" {...keep} />}
        <div {...keep} />
        <ToastStack />
      </>
    );
    const { container, rerender } = render(page(false));
    const stack = () => container.querySelector<HTMLElement>('.toast-stack')!;
    expect(stack().style.bottom).toBe('162px');
    // The approval's card after its toast.
    rerender(page(true));
    await waitFor(() => expect(stack().style.bottom).toBe('362px'));
  });
});
