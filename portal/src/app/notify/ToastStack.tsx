// The toasts at the bottom right: a toast with a link opens it, one without only goes away. The stack stands
// above what a page marks to keep clear (a chat's composer, the cards of what an agent waits on), so a toast
// never covers Send or Allow once.

import { useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { navigate, normalizeLink } from '../../context/router';
import { useToasts, type Toast } from '../../context/notify/NotifyProvider';
import { TOAST_CLEAR_ATTR, TOAST_MARGIN_PX, toastBottom } from '../../context/notify/toastClearance';

/** The stack's distance from the bottom edge, kept up to date while toasts show; null: the style sheet's. */
function useClearBottom(shown: boolean, count: number) {
  const ref = useRef<HTMLDivElement>(null);
  const [bottom, setBottom] = useState<number | null>(null);
  useLayoutEffect(() => {
    if (!shown) return;
    const keepClear = () => [...document.querySelectorAll(`[${TOAST_CLEAR_ATTR}]`)];
    const place = () => {
      const stack = ref.current;
      if (!stack) return;
      const column = stack.getBoundingClientRect();
      const next = toastBottom(window.innerHeight, column, keepClear().map((el) => el.getBoundingClientRect()));
      setBottom(next > TOAST_MARGIN_PX ? next : null);
    };
    place();
    window.addEventListener('resize', place);
    // A composer grows with its text.
    const watch = typeof ResizeObserver === 'function' ? new ResizeObserver(place) : null;
    for (const el of keepClear()) watch?.observe(el);
    // A card to keep clear may come while the toasts show: an approval arrives with its own toast, in either
    // order. The page's changes are looked at once a frame at most.
    let frame = 0;
    const again = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        for (const el of keepClear()) watch?.observe(el);
        place();
      });
    };
    const changes = typeof MutationObserver === 'function' ? new MutationObserver(again) : null;
    changes?.observe(document.body, { childList: true, subtree: true });
    return () => {
      window.removeEventListener('resize', place);
      watch?.disconnect();
      changes?.disconnect();
      cancelAnimationFrame(frame);
    };
  }, [shown, count]);
  return { ref, style: bottom === null ? undefined : { bottom } };
}

function ToastContent({ toast }: { toast: Toast }) {
  return (
    <>
      <div className="toast-head">
        <span className="toast-title">{toast.title}</span>
        {toast.meta && <span className="toast-meta">{toast.meta}</span>}
      </div>
      {toast.body && <div className="toast-body">{toast.body}</div>}
    </>
  );
}

export function ToastStack() {
  const { toasts, dismissToast } = useToasts();
  const clear = useClearBottom(toasts.length > 0, toasts.length);
  if (toasts.length === 0) return null;
  return (
    <div ref={clear.ref} className="toast-stack" style={clear.style} aria-live="polite" aria-atomic="false">
      {toasts.map((toast) => {
        if (!toast.link) {
          return (
            <div key={toast.id} className="toast" role="status" onClick={() => dismissToast(toast.id)}>
              <ToastContent toast={toast} />
            </div>
          );
        }
        const open = () => {
          navigate(normalizeLink(toast.link!));
          dismissToast(toast.id);
        };
        const onKey = (e: KeyboardEvent) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            open();
          }
        };
        return (
          <div key={toast.id} className="toast toast-link" role="button" tabIndex={0} onClick={open} onKeyDown={onKey}>
            <ToastContent toast={toast} />
          </div>
        );
      })}
    </div>
  );
}
