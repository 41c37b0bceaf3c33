import { seg } from './paths';
import { buildQuery, hubRequest, hubUrl } from './request';
import type { DateRange, UsageQuery } from './types';

// The administrator's console. Records are the admin pages' own types, hence the type parameters.

const userPath = (userId: string) => '/api/hub/admin/users/' + seg(userId);
const flag = (v: boolean | undefined) => (v === undefined ? undefined : v ? 1 : 0);

export interface AdminUserQuery {
  q?: string;
  status?: string;
  role?: string;
  plan?: string;
  withUsage?: boolean;
  limit?: number;
  offset?: number;
}

export const adminGetOverview = <T = unknown>(base: string, token: string) =>
  hubRequest<T>(base, token, '/api/hub/admin/overview');

export const adminListUsers = <U = unknown>(base: string, token: string, q: AdminUserQuery = {}) =>
  hubRequest<{ items: U[]; total: number }>(
    base,
    token,
    '/api/hub/admin/users' +
      buildQuery({ q: q.q, status: q.status, role: q.role, plan: q.plan, withUsage: q.withUsage ? 1 : undefined, limit: q.limit, offset: q.offset }),
  );

export const adminGetUser = <T = unknown>(base: string, token: string, userId: string) =>
  hubRequest<T>(base, token, userPath(userId));

export const adminUpdateUser = (base: string, token: string, userId: string, patch: { plan?: string | null; planExpiresAt?: string | null }) =>
  hubRequest<unknown>(base, token, userPath(userId), { method: 'PATCH', body: patch });

export const adminDisableUser = (base: string, token: string, userId: string) =>
  hubRequest<unknown>(base, token, userPath(userId) + '/disable', { method: 'POST' });

export const adminEnableUser = (base: string, token: string, userId: string) =>
  hubRequest<unknown>(base, token, userPath(userId) + '/enable', { method: 'POST' });

export const adminDeleteUser = (base: string, token: string, userId: string) =>
  hubRequest<unknown>(base, token, userPath(userId), { method: 'DELETE' });

export const adminSetUserRole = (base: string, token: string, userId: string, role: 'admin' | 'user') =>
  hubRequest<unknown>(base, token, userPath(userId) + '/role', { method: 'PATCH', body: { role } });

export const adminSetUserPassword = (base: string, token: string, userId: string, newPassword: string) =>
  hubRequest<unknown>(base, token, userPath(userId) + '/password', { method: 'POST', body: { newPassword } });

export const adminNotifyUser = (base: string, token: string, userId: string, msg: { title: string; body?: string }) =>
  hubRequest<unknown>(base, token, userPath(userId) + '/notify', { method: 'POST', body: msg });

export const adminAdjustWallet = (base: string, token: string, userId: string, adj: { amountYuan: number; note?: string }) =>
  hubRequest<unknown>(base, token, userPath(userId) + '/wallet', {
    method: 'POST',
    body: { deltaYuan: adj.amountYuan, note: adj.note || '' },
  });

export const adminRefundUser = (
  base: string,
  token: string,
  userId: string,
  body: { amountYuan: number; reason: string; orderId?: string },
) => hubRequest<{ amountCents: number; balanceCents?: number }>(base, token, userPath(userId) + '/refund', { method: 'POST', body });

export const adminGetUserWallet = <T = unknown>(base: string, token: string, userId: string, q: UsageQuery = {}) =>
  hubRequest<T>(base, token, '/api/hub/admin/wallets' + buildQuery({ userId, from: q.from, to: q.to, groupBy: q.groupBy }));

export const adminDeleteFleet = (base: string, token: string, fleetId: string) =>
  hubRequest<unknown>(base, token, '/api/hub/admin/fleets/' + seg(fleetId), { method: 'DELETE' });

export const adminDeleteNode = (base: string, token: string, nodeId: string) =>
  hubRequest<unknown>(base, token, '/api/hub/admin/nodes/' + seg(nodeId), { method: 'DELETE' });

export interface AdminOrderQuery extends DateRange {
  status?: string;
  provider?: string;
  q?: string;
  limit?: number;
  offset?: number;
}

export const adminListOrders = <O = unknown>(base: string, token: string, q: AdminOrderQuery = {}) =>
  hubRequest<{ items: O[]; total: number }>(
    base,
    token,
    '/api/hub/admin/orders' +
      buildQuery({ status: q.status, provider: q.provider, q: q.q, from: q.from, to: q.to, limit: q.limit, offset: q.offset }),
  );

export const adminMarkOrder = (base: string, token: string, orderId: string, body: { status: 'paid' | 'refunded' }) =>
  hubRequest<unknown>(base, token, '/api/hub/admin/orders/' + seg(orderId) + '/mark', { method: 'POST', body });

export const adminListAudit = <E = unknown>(
  base: string,
  token: string,
  q: { userId?: string; action?: string; limit?: number; offset?: number } = {},
) =>
  hubRequest<{ entries: E[]; total: number }>(
    base,
    token,
    '/api/hub/admin/audit' + buildQuery({ userId: q.userId, action: q.action, limit: q.limit, offset: q.offset }),
  );

export const adminListRegisterAttempts = <E = unknown>(
  base: string,
  token: string,
  q: { q?: string; success?: boolean; limit?: number; offset?: number } = {},
) =>
  hubRequest<{ entries: E[]; total: number }>(
    base,
    token,
    '/api/hub/admin/register-attempts' + buildQuery({ q: q.q, success: flag(q.success), limit: q.limit, offset: q.offset }),
  );

export const adminGetNodeBilling = <T = unknown>(base: string, token: string) =>
  hubRequest<T>(base, token, '/api/hub/admin/node-billing');

export const adminSaveNodeBilling = <P = unknown>(base: string, token: string, pricing: P) =>
  hubRequest<{ pricing: P }>(base, token, '/api/hub/admin/node-billing', { method: 'PUT', body: pricing });

export const adminGetBillingReport = <T = unknown>(base: string, token: string, range: DateRange = {}) =>
  hubRequest<T>(base, token, '/api/hub/admin/reports/billing' + buildQuery({ from: range.from, to: range.to }));

/** The CSV export's address; the admin page fetches it itself with the bearer header. */
export const adminBillingExportUrl = (base: string, range: DateRange = {}) =>
  hubUrl(base.replace(/\/$/, ''), '/api/hub/admin/reports/billing/export' + buildQuery({ from: range.from, to: range.to }));

export const adminListCommunityQrs = <Q = unknown>(base: string, token: string) =>
  hubRequest<{ items: Q[] }>(base, token, '/api/hub/admin/community/qrs');

export const adminCreateCommunityQr = <Q = unknown>(base: string, token: string, record: Record<string, unknown>) =>
  hubRequest<{ item: Q }>(base, token, '/api/hub/admin/community/qrs', { method: 'POST', body: record });

export const adminUpdateCommunityQr = <Q = unknown>(base: string, token: string, qrId: string, patch: Record<string, unknown>) =>
  hubRequest<{ item: Q }>(base, token, '/api/hub/admin/community/qrs/' + seg(qrId), { method: 'PUT', body: patch });

export const adminDeleteCommunityQr = (base: string, token: string, qrId: string) =>
  hubRequest<unknown>(base, token, '/api/hub/admin/community/qrs/' + seg(qrId), { method: 'DELETE' });
