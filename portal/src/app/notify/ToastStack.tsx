// The toasts at the bottom right: a toast with a link opens it, one without only goes away.

import type { KeyboardEvent } from 'react';
import { navigate, normalizeLink } from '../../context/router';
import { useToasts, type Toast } from '../../context/notify/NotifyProvider';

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
  if (toasts.length === 0) return null;
  return (
    <div className="toast-stack" aria-live="polite" aria-atomic="false">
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
