import { forwardRef, type InputHTMLAttributes, type ReactNode } from 'react';
import { HeldTextInput } from './HeldTextInput';
import { TextInput } from './TextInput';

export interface FieldProps extends InputHTMLAttributes<HTMLInputElement> {
  label: ReactNode;
  hint?: ReactNode;
  /** With it, the text reaches the owner as a `HeldTextInput` hands it over (in bursts), not by `onChange`. */
  onText?: (text: string) => void;
}

/**
 * A labelled input: the label element wraps caption, input and hint, so clicking the caption focuses the input.
 * A text value is kept by a `TextInput`, so typing in it costs what typing in a plain field does.
 */
export const Field = forwardRef<HTMLInputElement, FieldProps>(function Field({ label, hint, onText, ...input }, ref) {
  const { value } = input;
  return (
    <label className="field">
      <span className="field-label">{label}</span>
      {onText && typeof value === 'string' ? (
        <HeldTextInput ref={ref} {...input} value={value} onText={onText} />
      ) : typeof value === 'string' && !CHOICE_TYPES.has(input.type ?? 'text') ? (
        <TextInput ref={ref} {...input} value={value} />
      ) : (
        <input ref={ref} {...input} />
      )}
      {hint != null && hint !== '' && <span className="field-hint">{hint}</span>}
    </label>
  );
});

/** Inputs whose `value` is not what the user types. */
const CHOICE_TYPES: ReadonlySet<string> = new Set(['checkbox', 'radio', 'file', 'range', 'color', 'hidden', 'submit', 'button', 'reset', 'image']);
