import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BURST_REST_MS, flushTypedText } from './heldTyping';
import { HeldTextInput } from './HeldTextInput';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** An owner that draws on other state too (`tick`), and takes every handed text into its own. */
function Owner({ onText, takes = true }: { onText: (text: string) => void; takes?: boolean }) {
  const [text, setText] = useState('start');
  const [tick, setTick] = useState(0);
  return (
    <>
      <HeldTextInput
        aria-label="field"
        value={text}
        onText={(t) => {
          onText(t);
          if (takes) setText(t);
        }}
      />
      <output aria-label="owner">{text}</output>
      <button onClick={() => setTick(tick + 1)}>draw</button>
      <button onClick={() => setText('reset')}>reset</button>
    </>
  );
}

const field = () => screen.getByLabelText('field') as HTMLInputElement;
const type = (value: string) => fireEvent.change(field(), { target: { value } });

describe('HeldTextInput', () => {
  it('hands a burst over once at the rest, on blur and on flushTypedText', () => {
    const onText = vi.fn();
    render(<Owner onText={onText} />);
    type('start a');
    act(() => void vi.advanceTimersByTime(BURST_REST_MS - 1));
    type('start ab');
    act(() => void vi.advanceTimersByTime(BURST_REST_MS - 1));
    expect(onText).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(onText.mock.calls).toEqual([['start ab']]);
    expect(screen.getByLabelText('owner').textContent).toBe('start ab');

    const handOvers: [string, () => void][] = [
      ['blur', () => fireEvent.blur(field())],
      ['flush', () => act(() => flushTypedText())],
    ];
    for (const [name, handOver] of handOvers) {
      onText.mockClear();
      type('held ' + name);
      handOver();
      expect(onText.mock.calls).toEqual([['held ' + name]]);
    }
  });

  it('takes no typed key back when the owner draws while the field holds it, or before the owner has it', () => {
    const onText = vi.fn();
    render(<Owner onText={onText} />);
    type('start typed');
    fireEvent.click(screen.getByText('draw'));
    expect(field().value).toBe('start typed');

    // Handed to an owner that has not taken it yet: the owner's draws still show the typing.
    cleanup();
    render(<Owner onText={onText} takes={false} />);
    type('start kept');
    act(() => flushTypedText());
    fireEvent.click(screen.getByText('draw'));
    expect(field().value).toBe('start kept');
    // A value the owner sets afterwards is shown.
    fireEvent.click(screen.getByText('reset'));
    expect(field().value).toBe('reset');
  });

  it('hands its typing over when it goes away', () => {
    const onText = vi.fn();
    const { unmount } = render(<Owner onText={onText} />);
    type('start gone');
    unmount();
    expect(onText.mock.calls).toEqual([['start gone']]);
  });
});
