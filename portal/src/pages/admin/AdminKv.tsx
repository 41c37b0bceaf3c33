import type { ReactNode } from 'react';

/** A label and its value on one row of a console card. */
export function AdminKv({ k, v }: { k: ReactNode; v: ReactNode }) {
  return (
    <div className="admin-kv">
      <span className="admin-kv-key">{k}</span>
      <span className="admin-kv-val">{v}</span>
    </div>
  );
}
