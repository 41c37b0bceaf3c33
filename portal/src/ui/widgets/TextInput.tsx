import { forwardRef, useCallback, useLayoutEffect, useRef, type InputHTMLAttributes, type Ref } from 'react';

export interface TextInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'defaultValue'> {
  /** What the field shows; the user's typing reaches the owner through `onChange` as with any input. */
  value: string;
}

/**
 * A text input that takes `value` and `onChange` like a controlled one, but whose element React leaves alone
 * while the user types. React writes a controlled input's value back into its `value` attribute on every
 * change; in the desktop's web view that attribute write restyles the field and tells the accessibility tree
 * about it at each keystroke, which costs more than the key itself. Here the element keeps its own value, and
 * a `value` from the owner that differs from what it shows (a reset, a restored or corrected text) is written
 * into the element after the render.
 */
export const TextInput = forwardRef<HTMLInputElement, TextInputProps>(function TextInput({ value, ...input }, ref) {
  const own = useRef<HTMLInputElement | null>(null);
  const setRefs = useCallback(
    (el: HTMLInputElement | null) => {
      own.current = el;
      assignRef(ref, el);
    },
    [ref],
  );
  useLayoutEffect(() => {
    const el = own.current;
    if (el && el.value !== value) el.value = value;
  });
  // No `defaultValue` either: React writes that attribute whenever it changes, the same cost again.
  return <input ref={setRefs} {...input} />;
});

function assignRef<T>(ref: Ref<T> | undefined, value: T | null): void {
  if (typeof ref === 'function') ref(value);
  else if (ref) (ref as { current: T | null }).current = value;
}
