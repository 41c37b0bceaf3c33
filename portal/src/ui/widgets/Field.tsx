import { forwardRef, type InputHTMLAttributes, type ReactNode } from 'react';

export interface FieldProps extends InputHTMLAttributes<HTMLInputElement> {
  label: ReactNode;
  hint?: ReactNode;
}

/** A labelled input: the label element wraps caption, input and hint, so clicking the caption focuses the input. */
export const Field = forwardRef<HTMLInputElement, FieldProps>(function Field({ label, hint, ...input }, ref) {
  return (
    <label className="field">
      <span className="field-label">{label}</span>
      <input ref={ref} {...input} />
      {hint != null && hint !== '' && <span className="field-hint">{hint}</span>}
    </label>
  );
});
