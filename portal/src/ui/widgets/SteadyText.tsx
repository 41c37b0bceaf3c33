import type { ReactNode } from 'react';
import { cx } from './cx';

export interface SteadyTextProps {
  /** Every text the place may show. */
  texts: readonly ReactNode[];
  /** The one shown now, by its index; null shows none and keeps the place. */
  shown: number | null;
  className?: string;
}

/**
 * A text that changes with what the user does (a hint under a field that follows the typing) in a place as
 * tall as the tallest of the texts it may show: one that comes, goes or gets longer moves nothing below it,
 * where the pointer may be heading. The others are laid out unseen in the same place and hidden from
 * screen readers.
 */
export function SteadyText({ texts, shown, className }: SteadyTextProps) {
  return (
    <div className={cx('steady-text', className)}>
      {texts.map((text, i) => (
        <span key={i} className={i === shown ? undefined : 'steady-text-off'} aria-hidden={i === shown ? undefined : true}>
          {text}
        </span>
      ))}
    </div>
  );
}
