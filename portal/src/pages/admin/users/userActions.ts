// The account view's actions that need a yes before they run: what each asks, whether it is dangerous,
// which Hub call it makes and the notice it leaves.

import {
  adminDeleteFleet,
  adminDeleteNode,
  adminDeleteUser,
  adminDisableUser,
  adminEnableUser,
  adminMarkOrder,
  adminSetUserRole,
} from '../../../lib/hub/adminApi';
import type { HubTarget } from '../adminSession';

export type PendingAction =
  | { kind: 'disable' }
  | { kind: 'enable' }
  | { kind: 'delete' }
  | { kind: 'role'; role: 'admin' | 'user' }
  | { kind: 'deleteFleet'; id: string; name: string }
  | { kind: 'deleteNode'; id: string; label: string }
  | { kind: 'markOrder'; id: string; status: 'paid' | 'refunded' };

export interface ActionPlan {
  message: { key: string; params?: Record<string, string> };
  danger: boolean;
  /** The notice key after success; null for none. */
  notice: string | null;
  run: (hub: HubTarget, userId: string) => Promise<unknown>;
}

export function planAction(a: PendingAction): ActionPlan {
  switch (a.kind) {
    case 'disable':
      return { message: { key: 'admin.confirmDisable' }, danger: true, notice: null, run: (h, u) => adminDisableUser(h.base, h.token, u) };
    case 'enable':
      return { message: { key: 'admin.confirmEnable' }, danger: false, notice: null, run: (h, u) => adminEnableUser(h.base, h.token, u) };
    case 'delete':
      return { message: { key: 'admin.confirmDelete' }, danger: true, notice: null, run: (h, u) => adminDeleteUser(h.base, h.token, u) };
    case 'role':
      return {
        message: { key: a.role === 'admin' ? 'admin.confirmSetAdmin' : 'admin.confirmUnsetAdmin' },
        // Taking the role away is the one that can lock administrators out.
        danger: a.role === 'user',
        notice: null,
        run: (h, u) => adminSetUserRole(h.base, h.token, u, a.role),
      };
    case 'deleteFleet':
      return { message: { key: 'admin.confirmDeleteFleet', params: { name: a.name } }, danger: true, notice: null, run: (h) => adminDeleteFleet(h.base, h.token, a.id) };
    case 'deleteNode':
      return {
        message: { key: 'admin.confirmDeleteNode', params: { node: a.label || a.id } },
        danger: true,
        notice: null,
        run: (h) => adminDeleteNode(h.base, h.token, a.id),
      };
    case 'markOrder':
      return {
        message: { key: a.status === 'paid' ? 'admin.confirmMarkPaid' : 'admin.confirmMarkRefunded' },
        danger: a.status === 'refunded',
        notice: 'admin.orderMarked',
        run: (h) => adminMarkOrder(h.base, h.token, a.id, { status: a.status }),
      };
  }
}
