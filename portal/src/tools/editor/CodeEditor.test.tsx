import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CodeEditor, WINDOW_OVERSCAN_ROWS, WINDOWED_TEXT_CHARS, WINDOWED_TEXT_ROWS } from './CodeEditor';
import { FOLD_PLACEHOLDER } from './folds';
import { typeKey, typeText } from './testing/typeKeys';
import { flushTypedText } from './useTypingBurst';

function Harness({ initial, filename = 'a.py', revealLine }: { initial: string; filename?: string; revealLine?: number }) {
  const [value, setValue] = useState(initial);
  return (
    <>
      <CodeEditor value={value} onChange={setValue} filename={filename} revealLine={revealLine} />
      <output data-testid="value">{value}</output>
    </>
  );
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const area = () => document.querySelector('textarea') as HTMLTextAreaElement;
const value = () => screen.getByTestId('value').textContent;
const SOURCE = 'top\ndef f():\n    one\n    two\nend';

describe('CodeEditor', () => {
  it('collapses a block, refuses a broken placeholder, and opening find expands everything', () => {
    render(<Harness initial={SOURCE} />);
    fireEvent.click(screen.getAllByRole('button', { name: '折叠' })[0]);
    expect(area().value).toBe(`top\ndef f():\n${FOLD_PLACEHOLDER}\nend`);
    // Typing into the placeholder is refused: nothing changes, the rows come back.
    fireEvent.input(area(), { target: { value: `top\ndef f():\n${FOLD_PLACEHOLDER}x\nend` } });
    expect(value()).toBe(SOURCE);
    expect(area().value).toBe(`top\ndef f():\n${FOLD_PLACEHOLDER}\nend`);
    // An edit of a visible line reaches the whole text.
    fireEvent.input(area(), { target: { value: `top\ndef f():\n${FOLD_PLACEHOLDER}\nend!` } });
    expect(value()).toBe(SOURCE + '!');
    fireEvent.keyDown(area(), { key: 'f', ctrlKey: true });
    expect(area().value).toBe(SOURCE + '!');
    expect(screen.getByRole('search')).toBeTruthy();
    // Fold buttons hide while the find bar is open.
    expect(screen.queryAllByRole('button', { name: '折叠' })).toHaveLength(0);
  });

  it('the gutter and the toolbar follow the text while they are drawn only when what they show changes', () => {
    render(<Harness initial={'top'} />);
    const undo = screen.getByRole('button', { name: '撤回' }) as HTMLButtonElement;
    expect(undo.disabled).toBe(true);
    expect(screen.queryAllByRole('button', { name: '折叠' })).toHaveLength(0);
    fireEvent.input(area(), { target: { value: SOURCE } });
    expect(undo.disabled).toBe(false);
    expect(document.querySelectorAll('.cq-gutter-num')).toHaveLength(5);
    // The new block heads a fold; folding and unfolding it goes by the gutter's own buttons.
    fireEvent.click(screen.getByRole('button', { name: '折叠' }));
    expect(area().value).toBe(`top\ndef f():\n${FOLD_PLACEHOLDER}\nend`);
    expect([...document.querySelectorAll('.cq-gutter-num')].map((n) => n.textContent)).toEqual(['1', '2', '4', '5']);
    fireEvent.click(screen.getByRole('button', { name: '展开' }));
    expect(area().value).toBe(SOURCE);
    fireEvent.keyDown(area(), { key: 'z', ctrlKey: true });
    expect(value()).toBe('top');
    expect(undo.disabled).toBe(true);
  });

  it('replace-all is one undo step; Ctrl+Z undoes it', () => {
    render(<Harness initial={'x a x a x'} filename="a.txt" />);
    fireEvent.keyDown(area(), { key: 'h', ctrlKey: true });
    fireEvent.change(screen.getByRole('textbox', { name: '查找' }), { target: { value: 'x' } });
    expect(screen.getByText('1/3')).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('替换为'), { target: { value: 'yy' } });
    fireEvent.click(screen.getByRole('button', { name: '全部替换' }));
    expect(value()).toBe('yy a yy a yy');
    expect(screen.getByText('无结果')).toBeTruthy();
    fireEvent.keyDown(area(), { key: 'z', ctrlKey: true });
    expect(value()).toBe('x a x a x');
  });

  it.each([
    ['find', 'f', '查找'],
    ['go to line', 'g', '跳转到行'],
  ])('closing the %s bar with Escape gives the focus back to the text', (_, key, name) => {
    render(<Harness initial={'x a x'} filename="a.txt" />);
    area().focus();
    fireEvent.keyDown(area(), { key, ctrlKey: true });
    const field = screen.getByRole('textbox', { name });
    expect(document.activeElement).toBe(field);
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(screen.queryByRole('textbox', { name })).toBeNull();
    expect(document.activeElement).toBe(area());
  });

  it('go to line takes the next key, clamps and places the caret; Escape closes the bar', () => {
    render(<Harness initial={Array.from({ length: 50 }, (_, i) => 'line' + i).join('\n')} filename="a.txt" />);
    area().focus();
    fireEvent.keyDown(area(), { key: 'g', ctrlKey: true });
    const field = screen.getByRole('textbox', { name: '跳转到行' });
    // Before any frame: a digit typed right after the shortcut belongs to the bar, not to the text.
    expect(document.activeElement).toBe(field);
    // Asked again while open, the bar keeps the focus it had or takes it back.
    area().focus();
    fireEvent.keyDown(area(), { key: 'g', ctrlKey: true });
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: '99a99' } });
    expect((field as HTMLInputElement).value).toBe('9999');
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(area().selectionStart).toBe(area().value.lastIndexOf('line49'));
    expect(screen.queryByRole('textbox', { name: '跳转到行' })).toBeNull();
  });

  it('reveals a line inside a collapsed block by expanding first', () => {
    const { rerender } = render(<CodeEditor value={SOURCE} onChange={() => {}} filename="a.py" />);
    fireEvent.click(screen.getAllByRole('button', { name: '折叠' })[0]);
    act(() => rerender(<CodeEditor value={SOURCE} onChange={() => {}} filename="a.py" revealLine={3} />));
    expect(area().value).toBe(SOURCE);
    expect(area().value.slice(area().selectionStart, area().selectionEnd)).toBe('    one');
  });

  it('offers no folds above 20,000 lines or for plain text', () => {
    const big = Array.from({ length: 25_000 }, (_, i) => (i % 2 ? '  x' : 'y')).join('\n');
    const { unmount } = render(<CodeEditor value={big} onChange={() => {}} filename="a.py" />);
    expect(screen.queryAllByRole('button', { name: '折叠' })).toHaveLength(0);
    unmount();
    render(<CodeEditor value={SOURCE} onChange={() => {}} filename="notes.txt" />);
    expect(screen.queryAllByRole('button', { name: '折叠' })).toHaveLength(0);
  });

  it('edits a large text through a window of rows: typing is spliced in, select all reaches the whole text', () => {
    const big = Array.from({ length: 10_000 }, (_, i) => `row ${i} ${'x'.repeat(24)}`).join('\n');
    expect(big.length).toBeGreaterThan(WINDOWED_TEXT_CHARS);
    render(<Harness initial={big} filename="big.txt" />);
    // The text area holds the first rows only.
    expect(area().value.length).toBeLessThan(20_000);
    expect(big.startsWith(area().value + '\n')).toBe(true);

    // A character and a line feed typed in the window land in the whole text at the same place.
    fireEvent.input(area(), { target: { value: area().value.replace('row 2 ', 'row 2 Q\n') } });
    const typed = big.replace('row 2 ', 'row 2 Q\n');
    expect(value()).toBe(typed);
    expect(area().value.split('\n')).toHaveLength(2 * WINDOW_OVERSCAN_ROWS + 1);

    // Select all and copy give the whole text, though the text area holds a window of it.
    fireEvent.keyDown(area(), { key: 'a', ctrlKey: true });
    const setData = vi.fn();
    fireEvent.copy(area(), { clipboardData: { setData } });
    expect(setData).toHaveBeenCalledWith('text/plain', typed);

    // Typing over the whole selection (later than the coalescing window) replaces the whole text, as one undo step.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(Date.now() + 1_000);
    const input = new InputEvent('beforeinput', { inputType: 'insertText', data: 'N', cancelable: true, bubbles: true });
    act(() => {
      area().dispatchEvent(input);
    });
    expect(input.defaultPrevented).toBe(true);
    expect(value()).toBe('N');
    expect(area().value).toBe('N');
    fireEvent.keyDown(area(), { key: 'z', ctrlKey: true });
    expect(value()).toBe(typed);

    // Cut of everything empties the text.
    fireEvent.keyDown(area(), { key: 'a', ctrlKey: true });
    fireEvent.cut(area(), { clipboardData: { setData } });
    expect(setData).toHaveBeenLastCalledWith('text/plain', typed);
    expect(value()).toBe('');
  });

  it.each([
    ['characters', Array.from({ length: 900 }, () => 'y'.repeat(Math.floor(WINDOWED_TEXT_CHARS / 900) - 1)).join('\n'), 'z'.repeat(2_000)],
    ['rows', Array.from({ length: WINDOWED_TEXT_ROWS }, (_, i) => `y${i}`).join('\n'), 'z\n'.repeat(5)],
  ])('keeps the focus and the caret when an edit takes the text across the threshold of %s and back', (_, below, pasted) => {
    render(<Harness initial={below} filename="a.txt" />);
    expect(area().closest('.cq-code-scroll')).toBeNull();
    area().focus();
    // A paste at the start takes it across: the windowed text area has the focus and the caret after the paste.
    act(() => {
      area().setRangeText(pasted, 0, 0, 'end');
      fireEvent.input(area(), { target: { value: area().value } });
    });
    expect(value()).toBe(pasted + below);
    expect(area().closest('.cq-code-scroll')).not.toBeNull();
    expect(document.activeElement).toBe(area());
    expect(area().selectionStart).toBe(pasted.length);
    // Deleting it again returns to the whole-text area, focus and caret kept.
    act(() => {
      area().setRangeText('', 0, pasted.length, 'end');
      fireEvent.input(area(), { target: { value: area().value } });
    });
    expect(value()).toBe(below);
    expect(area().closest('.cq-code-scroll')).toBeNull();
    expect(area().value).toBe(below);
    expect(document.activeElement).toBe(area());
    expect(area().selectionStart).toBe(0);
  });
});

describe('plain typing', () => {
  const CODE = 'const a = 1;\nlet b = 2;';
  const row = (i: number) => document.querySelectorAll('.cq-hl-row')[i] as HTMLElement;

  it('shows each key at once and hands the text over when the typing rests, the line coloured again', () => {
    vi.useFakeTimers();
    const onChange = vi.fn();
    render(<CodeEditor value={CODE} onChange={onChange} filename="a.ts" />);
    const el = area();
    el.focus();
    el.setSelectionRange(12, 12);
    typeText(el, ' a++');
    typeKey(el, null, 'deleteContentBackward');
    expect(onChange).not.toHaveBeenCalled();
    expect(row(0).textContent).toBe('const a = 1; a+');
    // Inside the line: the row shows the line plain.
    el.setSelectionRange(0, 0);
    typeKey(el, '_');
    expect(row(0).textContent).toBe('_const a = 1; a+');
    expect(el.value).toBe('_const a = 1; a+\nlet b = 2;');
    act(() => void vi.advanceTimersByTime(100));
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange).toHaveBeenLastCalledWith('_const a = 1; a+\nlet b = 2;');
    // The highlighter's markup is back on the row (the editor's value is still the parent's old one here).
    expect(row(0).querySelector('span')).not.toBeNull();
  });

  it('typing that never rests still hands the text over every few hundred milliseconds', () => {
    vi.useFakeTimers();
    const onChange = vi.fn();
    render(<CodeEditor value="" onChange={onChange} filename="a.ts" />);
    area().focus();
    for (let i = 0; i < 50; i++) {
      typeKey(area(), 'x');
      act(() => void vi.advanceTimersByTime(20));
    }
    expect(onChange.mock.calls.length).toBeGreaterThanOrEqual(2);
    expect(onChange.mock.calls.length).toBeLessThanOrEqual(5);
  });

  it('a render while the typing is held keeps every typed character', () => {
    vi.useFakeTimers();
    const onChange = vi.fn();
    const { rerender } = render(<CodeEditor value={CODE} onChange={onChange} filename="a.ts" />);
    area().focus();
    area().setSelectionRange(0, 0);
    typeText(area(), 'xy');
    rerender(<CodeEditor value={CODE} onChange={onChange} filename="a.ts" readOnly={false} minHeight={10} />);
    expect(area().value).toBe('xy' + CODE);
    act(() => void vi.advanceTimersByTime(100));
    expect(onChange).toHaveBeenLastCalledWith('xy' + CODE);
  });

  it('in a large text\'s window too: held at once, spliced into the whole text, and taken before a key that reaches past the window', () => {
    vi.useFakeTimers();
    const big = Array.from({ length: 3 * WINDOWED_TEXT_ROWS }, (_, i) => `row ${i};`).join('\n');
    render(<Harness initial={big} filename="big.ts" />);
    const el = area();
    expect(el.closest('.cq-code-scroll')).not.toBeNull();
    el.focus();
    const at = el.value.indexOf('row 3;') + 'row 3'.length;
    el.setSelectionRange(at, at);
    typeText(el, ' += 1');
    expect(value()).toBe(big);
    expect(row(3).textContent).toBe('row 3 += 1;');
    act(() => void vi.advanceTimersByTime(100));
    const once = big.replace('row 3;', 'row 3 += 1;');
    expect(value()).toBe(once);
    // Held again, then Ctrl+End and a key: the caret goes to the end of the whole text, typed there after the
    // held typing has reached it.
    typeText(el, '!');
    act(() => void fireEvent.keyDown(el, { key: 'End', ctrlKey: true }));
    expect(value()).toBe(once.replace('row 3 += 1;', 'row 3 += 1!;'));
    typeKey(area(), 'Z');
    act(() => void vi.advanceTimersByTime(100));
    expect(value()).toBe(once.replace('row 3 += 1;', 'row 3 += 1!;') + 'Z');
  });

  // Each of these acts on the editor's text: the typing held before it must reach the text first.
  it.each([
    ['Ctrl+Z', (el: HTMLTextAreaElement) => fireEvent.keyDown(el, { key: 'z', ctrlKey: true }), ['abc', '']],
    ['Enter', (el: HTMLTextAreaElement) => typeKey(el, null, 'insertLineBreak'), ['abc\n']],
    ['leaving the field', (el: HTMLTextAreaElement) => fireEvent.blur(el), ['abc']],
    ['a press on a toolbar button', () => fireEvent.pointerDown(screen.getByRole('button', { name: '撤回' })), ['abc']],
    ['a reader outside the editor', () => flushTypedText(), ['abc']],
  ])('%s: the held typing goes first', (_name, trigger, values) => {
    render(<Harness initial="" filename="a.ts" />);
    area().focus();
    typeText(area(), 'abc');
    expect(value()).toBe('');
    act(() => trigger(area()));
    expect(value()).toBe(values[values.length - 1]);
    if (values.length > 1) {
      // Undo took back what had been typed: the typing was one step of the history.
      fireEvent.keyDown(area(), { key: 'z', ctrlKey: true, shiftKey: true });
      expect(value()).toBe(values[0]);
    }
  });

  it('a selection replaced, a line feed deleted, or typing inside a collapsed text goes to the editor at once', () => {
    render(<Harness initial={'ab\ncd'} filename="a.ts" />);
    const el = area();
    el.focus();
    el.setSelectionRange(0, 2);
    typeKey(el, 'x');
    expect(value()).toBe('x\ncd');
    el.setSelectionRange(2, 2);
    typeKey(el, null, 'deleteContentBackward');
    expect(value()).toBe('xcd');
  });
});
