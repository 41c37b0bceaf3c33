// Records that the Hub answers, with the members the client and the pages read. The Hub may send more.

export interface HubUser {
  id: string;
  email: string | null;
  phone: string | null;
  nickname: string | null;
  avatar: string | null;
  plan: string;
  passwordSet: boolean;
  role?: 'admin' | 'user';
}

export interface HubPins {
  nodes: string[];
  projects: string[];
  tasks: string[];
}

export interface Fleet {
  id: string;
  name: string;
  ungrouped: boolean;
  nodeCount: number;
}

export interface SessionSummaryRecord {
  sessionId: string;
  projectId: string;
  name: string | null;
  status: string;
  lastStartedAt: string | null;
  lastCompletedAt: string | null;
}

export interface FleetNode {
  nodeId: string;
  label: string;
  online: boolean;
  platform: string;
  version: string;
  ip: string;
  billingStatus?: string;
  lastStartedAt: string | null;
  projects: Array<{ id: string; name: string }>;
  totals: { projects: number; running: number; waiting: number };
  sessions: SessionSummaryRecord[];
  fleetName?: string;
  access?: { role: 'owner' | 'operator'; ownerId: string; ownerLabel: string; expiresAt: string | null };
}

export interface SharedNode extends FleetNode {
  fleetId: string;
  fleetName: string;
  ownerLabel: string;
  grantId: string;
  expiresAt: string | null;
  allowModelSpend: boolean;
}

export interface OutgoingShare {
  nodeId: string;
  grantId: string;
  toUser: { label: string };
  createdAt: string;
  expiresAt: string | null;
  status: string;
}

export interface NodeGrant {
  id: string;
  toUser: { id: string; label: string };
  allowModelSpend: boolean;
  createdAt: string;
  expiresAt: string | null;
  status: 'active' | 'expired' | 'revoked';
  revokedAt: string | null;
  revokedReason: string | null;
}

export interface NodeActivityEntry {
  id: string;
  ts: string;
  actor: { label: string; userId: string; via: 'owner' | 'operator' };
  action: string;
  result: 'ok' | 'denied' | 'error';
  summary: string;
  commandType?: string;
  target?: string;
  projectId?: string;
  sessionId?: string;
  client?: string;
}

export interface EnrollmentCode {
  code: string;
  expiresAt: string;
}

export interface FleetPairing {
  gatewayUrl: string;
  fleetToken: string;
  fleetSecret: string;
}

/** What the gateway accepts for one node: the node client's credentials without the node id. */
export interface TerminalCredential {
  url: string;
  auth: string;
  scope: string[];
  expires: number;
}

export interface RealtimeFleet {
  id: string;
  nodes: string[];
}

export interface RealtimeCredentialAnswer {
  url: string;
  credential: { auth: string; scope: string[]; expires: number } | null;
  fleets: RealtimeFleet[];
}

export interface HubProject {
  projectId: string;
  nodeId: string;
  fleetId: string;
  fleetName: string;
  nodeLabel: string;
  name: string;
  online: boolean;
  workspaceRoot: string | null;
  running: number;
  waiting: number;
  taskCount: number;
  lastStartedAt: string | null;
  lastCompletedAt: string | null;
  tasks: Array<{ sessionId: string; name: string | null; status: string; lastUserMessage: string | null; lastCompletedAt: string | null }>;
}

export interface HubTask {
  fleetId: string;
  nodeId: string;
  nodeLabel: string;
  projectId: string;
  projectName: string;
  sessionId: string;
  name: string | null;
  status: string;
  online: boolean;
  lastUserMessage: string | null;
  lastCompletedAt: string | null;
  lastStartedAt?: string | null;
}

export interface TaskCounts {
  all: number;
  running: number;
  waiting: number;
  error: number;
  completed: number;
}

export interface HubTaskPage {
  items: HubTask[];
  total: number;
  counts: TaskCounts;
}

export interface UsageAgg {
  calls: number;
  input: number;
  output: number;
  cacheRead: number;
  costUsd: number;
  unpriced: number;
}

export interface UsageReport {
  total: UsageAgg;
  days: Array<{ key: string; agg: UsageAgg }>;
  nodes: Array<{ nodeId: string; nodeLabel: string; agg: UsageAgg }>;
  projects: Array<{ nodeId: string; nodeLabel: string; projectId: string; projectName: string; agg: UsageAgg }>;
}

export interface HubNotification {
  id: string;
  title: string;
  body?: string | null;
  link?: string | null;
  createdAt: string;
  readAt: string | null;
}

export interface Paged<T> {
  items: T[];
  total: number;
}

export interface JobCounts {
  queued: number;
  running: number;
  done: number;
  failed: number;
  cancelled: number;
}

export interface TopupOrder {
  qrContent?: string;
  redirectUrl?: string;
  order: { id: string };
}

export interface BillingChannel {
  name: string;
  configured: boolean;
  aggregate: boolean;
}

export interface Order {
  id: string;
  purpose: 'plan' | 'wallet' | 'api_topup' | string;
  amount: number;
  provider: string;
  status: string;
  createdAt: string;
  paidAt?: string | null;
}

export interface Subscription {
  plan: string;
  planExpiresAt?: string | null;
  usage: { nodes: number; fleets: number };
  limits: { maxNodes: number; maxFleets: number };
}

export interface DateRange {
  from?: string;
  to?: string;
}

export interface UsageQuery extends DateRange {
  groupBy?: string;
}
