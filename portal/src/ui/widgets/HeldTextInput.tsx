import { forwardRef, useCallback, useEffect, useRef, type FocusEvent } from 'react';
import { BURST_REST_MS, holdTypedText, releaseTypedText } from './heldTyping';
import { TextInput, type TextInputProps } from './TextInput';

export interface HeldTextInputProps extends Omit<TextInputProps, 'onChange'> {
  /**
   * The field's text, handed over once the typing rests, when the field loses focus, and on `flushTypedText`.
   * Unlike the code editor's, a field's typing has no latest time to be handed over: what its owner draws from
   * it (a card's title, a hint) can wait for the pause a typist makes within moments, and a hand-over in the
   * middle of fast typing costs a key's frame.
   */
  onText: (text: string) => void;
}

/**
 * A text input whose typing reaches its owner in bursts rather than key by key: for a field whose owner draws
 * much on each change (a form whose every key went through a whole dialog's state). The element shows every
 * key at once; the owner takes the text at the rest, before anything reads its state (`flushTypedText`), and
 * when the focus leaves the field, so a click on a button beside it already sees the text.
 */
export const HeldTextInput = forwardRef<HTMLInputElement, HeldTextInputProps>(function HeldTextInput({ value, onText, onBlur, ...input }, ref) {
  const onTextRef = useRef(onText);
  onTextRef.current = onText;
  // Typed text the owner has not been given yet.
  const held = useRef<string | null>(null);
  // Text given to the owner, and the value the owner had then: until the owner's value moves on from that, the
  // field goes on showing what was typed, so a render that comes before the owner's takes no key back.
  const handed = useRef<{ text: string; from: string } | null>(null);
  const restTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const valueRef = useRef(value);
  valueRef.current = value;

  const flushRef = useRef(() => {});
  flushRef.current = () => {
    if (restTimer.current !== null) clearTimeout(restTimer.current);
    restTimer.current = null;
    releaseTypedText(flush);
    const text = held.current;
    if (text === null) return;
    held.current = null;
    handed.current = { text, from: valueRef.current };
    onTextRef.current(text);
  };
  // One function for the field's whole life, as the set of holders knows it.
  const flush = useCallback(() => flushRef.current(), []);

  // A field going away hands its typing over.
  useEffect(() => flush, [flush]);

  if (handed.current && value !== handed.current.from) handed.current = null;
  const shown = held.current ?? handed.current?.text ?? value;

  return (
    <TextInput
      ref={ref}
      {...input}
      value={shown}
      onChange={(e) => {
        held.current = e.target.value;
        holdTypedText(flush);
        if (restTimer.current !== null) clearTimeout(restTimer.current);
        restTimer.current = setTimeout(flush, BURST_REST_MS);
      }}
      onBlur={(e: FocusEvent<HTMLInputElement>) => {
        flush();
        onBlur?.(e);
      }}
    />
  );
});
