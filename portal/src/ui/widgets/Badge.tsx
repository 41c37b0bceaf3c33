import type { ReactNode } from 'react';

export function Badge({ ok, children }: { ok?: boolean; children?: ReactNode }) {
  return <span className={ok ? 'badge badge-ok' : 'badge badge-off'}>{children}</span>;
}
