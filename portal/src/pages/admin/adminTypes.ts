// The Hub's administration records as the console reads them. Fields the Hub may leave out are optional.

export type AccountStatus = 'active' | 'disabled' | 'deleted' | (string & {});
export type OrderStatus = 'created' | 'paid' | 'refunded' | (string & {});

export interface AdminOverview {
  users: { total: number; newLast7d: number; disabled: number; deleted: number };
  nodes: { online: number; total: number };
  orders: { total: number; revenue30dCents: number; revenueCents: number; byProvider: { provider: string; amount: number; count: number }[] };
  usage: { calls: number; input: number; output: number; costUsd: number } | null;
}

export interface AdminUserRow {
  id: string;
  nickname?: string | null;
  email?: string | null;
  phone?: string | null;
  plan: string;
  planExpiresAt?: string | null;
  role?: string | null;
  status: AccountStatus;
  nodeCount: number;
  onlineCount: number;
  ordersCount: number;
  paidCents: number;
  usage?: { costUsd: number } | null;
  usageToday?: { costUsd: number } | null;
  createdAt?: string | null;
}

export interface AdminOrder {
  id: string;
  userId?: string;
  user?: { email?: string | null; phone?: string | null } | null;
  plan?: string | null;
  period?: string | null;
  amount: number;
  provider?: string | null;
  status: OrderStatus;
  createdAt?: string | null;
  paidAt?: string | null;
}

export interface AdminUserDetail {
  summary: AdminUserRow;
  subscription: { plan: string; period: string; amount: number; channel: string } | null;
  usage?: { total?: { calls: number; input: number; output: number; costUsd: number } } | null;
  fleets: { id: string; name: string; nodeCount: number; createdAt?: string | null; ungrouped?: boolean }[];
  nodes: { nodeId: string; label?: string | null; state?: { online?: boolean; platform?: string | null; lastSeen?: string | number | null } | null }[];
  orders: AdminOrder[];
}

export interface RegisterAttempt {
  id: string;
  ts?: string | null;
  source?: string | null;
  email?: string | null;
  phone?: string | null;
  nickname?: string | null;
  success: boolean;
  errorCode?: string | null;
  errorMessage?: string | null;
  ip?: string | null;
  userAgent?: string | null;
}

export interface AuditEntry {
  ts?: string | null;
  action: string;
  userId?: string | null;
  userPhone?: string | null;
  userNickname?: string | null;
  detail?: unknown;
}
