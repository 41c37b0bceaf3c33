import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../i18n';
import { BubbleWindow } from './BubbleWindow';

// The desktop shell is the platform edge: a fake that records commands and hands out event listeners.
const w = window as unknown as Record<string, unknown>;
let calls: Array<[string, unknown]>;
let dragAnswers: boolean[];
let dragEnd: (() => void) | null;

// jsdom has no PointerEvent: a mouse event with a pointer id stands in, so the ball's handlers see ids and buttons.
if (typeof window.PointerEvent === 'undefined') {
  class FakePointerEvent extends MouseEvent {
    pointerId: number;
    constructor(type: string, init: PointerEventInit = {}) {
      super(type, init);
      this.pointerId = init.pointerId ?? 0;
    }
  }
  (window as unknown as { PointerEvent: unknown }).PointerEvent = FakePointerEvent;
}

beforeEach(() => {
  calls = [];
  dragAnswers = [];
  dragEnd = null;
  localStorage.setItem('vyagent.portal.lang', 'en');
  w.__VY_SHELL__ = {
    invoke: async (cmd: string, args?: unknown) => {
      calls.push([cmd, args]);
      return cmd === 'bubble_drag' ? (dragAnswers.shift() ?? false) : null;
    },
    listen: (event: string, fn: () => void) => {
      if (event === 'vy://bubble-drag-end') dragEnd = fn;
      return () => {};
    },
  };
});
afterEach(() => {
  cleanup();
  delete w.__VY_SHELL__;
});

const names = () => calls.map(([c]) => c).filter((c) => c !== 'bubble_set_layout');
const flush = () => act(async () => await new Promise((r) => setTimeout(r, 0)));

async function ball() {
  render(
    <I18nProvider>
      <BubbleWindow />
    </I18nProvider>,
  );
  const el = await screen.findByRole('button', { name: 'VYAgent Assistant' });
  el.setPointerCapture = () => {};
  return el;
}

const press = (el: HTMLElement, x = 10, y = 10) => fireEvent.pointerDown(el, { button: 0, pointerId: 1, clientX: x, clientY: y });
const move = (el: HTMLElement, x: number, y: number) => fireEvent.pointerMove(el, { pointerId: 1, clientX: x, clientY: y });
const release = (el: HTMLElement) => fireEvent.pointerUp(el, { pointerId: 1 });

describe('BubbleWindow gesture', () => {
  it('a press that moves less than 4 pixels is a click: the main window on the workspace, no drag', async () => {
    const el = await ball();
    press(el);
    move(el, 12, 11);
    release(el);
    await flush();
    expect(names()).toEqual(['bubble_open_main']);
    expect(calls.find(([c]) => c === 'bubble_open_main')?.[1]).toEqual({ target: { kind: 'workspace' } });
  });

  it('4 pixels start the native drag once; a refusal lets the next move ask again; no click follows a drag', async () => {
    const el = await ball();
    dragAnswers = [false, true];
    press(el);
    move(el, 12, 12);
    move(el, 13, 13); // the first request is still pending
    await flush();
    move(el, 14, 14);
    await flush();
    move(el, 20, 20); // frozen: the drag runs
    release(el);
    await flush();
    expect(names()).toEqual(['bubble_drag', 'bubble_drag']);
  });

  it('the drag freezes the layout until the drag ends, then the bubble restores it', async () => {
    const el = await ball();
    dragAnswers = [true];
    press(el);
    move(el, 20, 10);
    await flush();
    // A hover during the drag changes nothing (the hover delay has long passed when this looks).
    fireEvent.pointerOver(el);
    await act(async () => await new Promise((r) => setTimeout(r, 200)));
    expect(calls.filter(([c]) => c === 'bubble_set_layout')).toEqual([]);
    act(() => dragEnd!());
    fireEvent.pointerOut(el);
    fireEvent.pointerOver(el);
    await vi.waitFor(() => expect(calls.filter(([c]) => c === 'bubble_set_layout')).toEqual([['bubble_set_layout', { layout: 'panel' }]]));
  });
});
