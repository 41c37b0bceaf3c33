import type { ReactNode } from 'react';

export function EmptyState({ children, action }: { children?: ReactNode; action?: ReactNode }) {
  return (
    <div className="empty">
      <div className="empty-text">{children}</div>
      {action != null && <div className="empty-action">{action}</div>}
    </div>
  );
}
