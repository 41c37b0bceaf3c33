import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { boxOf, placeTooltip, viewport, type Side } from './placement';

export interface TooltipProps {
  content: ReactNode;
  children?: ReactNode;
  placement?: Side;
  delay?: number;
  disabled?: boolean;
  className?: string;
}

/** A hint shown after a short hover or on keyboard focus, in a layer over the page. */
export function Tooltip({ content, children, placement = 'top', delay = 250, disabled, className }: TooltipProps) {
  const [open, setOpen] = useState(false);
  const [pos, setPos] = useState<{ left: number; top: number; side: Side } | null>(null);
  const wrapRef = useRef<HTMLSpanElement>(null);
  const tipRef = useRef<HTMLDivElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  const id = useId();

  const hide = useCallback(() => {
    clearTimeout(timer.current);
    setOpen(false);
  }, []);
  const schedule = () => {
    if (disabled || content == null || content === '') return;
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setOpen(true), delay);
  };

  useEffect(() => () => clearTimeout(timer.current), []);
  useEffect(() => {
    if (disabled) hide();
  }, [disabled, hide]);

  const place = useCallback(() => {
    const wrap = wrapRef.current;
    const tip = tipRef.current;
    if (!wrap || !tip) return;
    const anchor = boxOf((wrap.firstElementChild as Element | null) ?? wrap);
    const tipSize = { width: tip.offsetWidth, height: tip.offsetHeight };
    // A vanished anchor (its parent collapsed while scrolling) keeps the tip where it was.
    setPos((last) => (last && anchor.width === 0 && anchor.height === 0 ? last : placeTooltip(anchor, tipSize, viewport(), placement)));
  }, [placement]);

  useLayoutEffect(() => {
    if (!open) {
      setPos(null);
      return;
    }
    place();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') hide();
    };
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    document.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
      document.removeEventListener('keydown', onKey);
    };
  }, [open, place, hide]);

  return (
    <span
      ref={wrapRef}
      className={className ? 'cq-tip-wrap ' + className : 'cq-tip-wrap'}
      onMouseEnter={schedule}
      onMouseLeave={hide}
      onFocus={schedule}
      onBlur={hide}
      aria-describedby={open ? id : undefined}
    >
      {children}
      {open &&
        createPortal(
          <div
            ref={tipRef}
            id={id}
            role="tooltip"
            className={'cq-tip cq-tip-' + (pos?.side ?? placement)}
            style={pos ? { left: pos.left, top: pos.top } : { left: 0, top: 0, visibility: 'hidden' }}
          >
            {content}
          </div>,
          document.body,
        )}
    </span>
  );
}
