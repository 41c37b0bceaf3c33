import { forwardRef, type ButtonHTMLAttributes } from 'react';
import { cx } from './cx';

export type ButtonVariant = 'default' | 'primary' | 'accent' | 'ghost' | 'danger' | 'success';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant | (string & {});
  size?: 'small';
}

/** The cloud pages' button. Defaults to type "button" so that it never submits a form by accident. */
export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = 'default', size, className, type = 'button', ...rest },
  ref,
) {
  return (
    <button ref={ref} type={type} className={cx('btn', 'btn-' + variant, size === 'small' && 'btn-small', className)} {...rest} />
  );
});

export interface ConsoleButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: 'default' | 'primary' | 'danger' | 'ghost' | (string & {});
  size?: 'sm' | 'md';
}

/** The console's button: "cq-btn", "cq-" + variant (none for the default) and "cq-small". */
export const ConsoleButton = forwardRef<HTMLButtonElement, ConsoleButtonProps>(function ConsoleButton(
  { variant = 'default', size = 'md', className, type = 'button', ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      className={cx('cq-btn', variant !== 'default' && 'cq-' + variant, size === 'sm' && 'cq-small', className)}
      {...rest}
    />
  );
});
