// Types for TypeScript tests that start the stand-in Hub in-process.

export interface SeedUser {
  id: string;
  email: string;
  phone: string;
  password: string;
}
export const SEED_USERS: { admin: SeedUser; alice: SeedUser; bob: SeedUser };

export interface LoggedRequest {
  method: string;
  url: string;
  path: string;
  query: string;
  authorization: string | null;
  body: string | null;
}

export interface InjectedFailure {
  method?: string;
  /** Exact path with the /api/hub prefix; a trailing "*" matches a prefix. */
  path: string;
  count?: number;
  status?: number;
  code?: string;
  message?: string;
  /** Answer this text as-is (not JSON). */
  raw?: string;
  /** Cut the connection instead of answering. */
  network?: boolean;
}

export interface NodeNotifyInput {
  kind: string;
  projectId?: string;
  sessionId?: string;
  data?: unknown;
  ts?: number;
}

export interface GatewayReceived {
  type: string;
  [key: string]: unknown;
}

export interface StandinHubOptions {
  port?: number;
  host?: string;
  credentialTtlMs?: number;
  clockToleranceMs?: number;
  clockSkewMs?: number;
  framing?: 'single' | 'coalesce' | 'split';
  refuseAuth?: boolean | string;
  dropAcks?: boolean;
  ackDelayMs?: number;
  captchaAlways?: boolean;
  notifyPreview?: boolean;
  enrollmentInsufficient?: boolean;
  nodeUrl?: string | null;
  nodeLinks?: Record<string, string> | null;
  onCommand?: ((cmd: Record<string, unknown>, ctx: { userId: string }) => unknown) | null;
  onTerminal?: ((msg: Record<string, unknown>, ctx: { userId: string; reply: (msg: Record<string, unknown>) => void }) => void) | null;
  stun?: string | null;
  staticDir?: string | null;
  gatewayUrl?: string;
  /** The gateway is also served on this address (a second loopback host), and credentials name it there. */
  gatewayHost?: string | null;
}

export interface StandinHub {
  url: string;
  gatewayUrl: string;
  readonly store: any;
  readonly config: StandinHubOptions;
  requests: LoggedRequest[];
  gateway: { received: GatewayReceived[]; readonly connections: number; readonly notifySeq: number };
  reset(): void;
  failNext(failure: InjectedFailure): void;
  /** The next `count` (default 1) successful answers of method + path pass through `rewrite`. */
  rewriteNext(r: { method?: string; path: string; count?: number; rewrite: (data: any) => any }): void;
  setDelay(ms: number): void;
  configure(patch: Partial<StandinHubOptions>): void;
  tokenFor(userId: string): string;
  pushNotification(userId: string, n: { title: string; body?: string | null; link?: string | null; createdAt?: string }): Record<string, unknown>;
  /** The schedules' clock: Hub ms per real ms and/or a jump forward; due schedules start at once. */
  scheduleClock(opts: { speed?: number; advanceMs?: number }): { now: string; speed: number };
  dropNotificationStreams(): void;
  /** A device enrolled for an account (user id, e-mail or phone), in the given group or the ungrouped one. */
  addNode(spec: {
    userId?: string;
    account?: string;
    fleetId?: string;
    nodeId?: string;
    label?: string;
    online?: boolean;
    platform?: string;
    projects?: Array<{ id: string; name: string; workspaceRoot?: string }>;
    sessions?: Array<Record<string, unknown>>;
  }): { nodeId: string; fleetId: string };
  markOrderPaid(orderId: string): boolean;
  expireCredentials(): void;
  /** `bytes` may be a function answering them: read when the link is first opened. */
  registerFileTicket(ticket: string, file: { bytes: FileBytes; mime?: string; ttlMs?: number }): void;
  pushNodeNotify(nodeId: string, n: NodeNotifyInput): number;
  setNodeOnline(nodeId: string, online: boolean): void;
  emitEvent(nodeId: string, e: Record<string, unknown>): void;
  emitTerminal(nodeId: string, t: Record<string, unknown>): void;
  dropGatewayConnections(): void;
  resetNotifyCursor(): void;
  stop(): Promise<void>;
}

export type FileBytes = Uint8Array | (() => Uint8Array | Promise<Uint8Array>);

export function startStandinHub(opts?: StandinHubOptions): Promise<StandinHub>;
export const frames: any;

export interface NodeLinkOptions {
  /** The node id the link speaks for (EVENT, NOTIFY and TERMINAL frames carry it). */
  nodeId: string;
  /** The stand-in node's base URL and a key it accepts. */
  nodeUrl: string;
  nodeKey: string;
  port?: number;
  host?: string;
  /** Makes a file_ticket file reachable at the Hub's /f link (pass the Hub's registerFileTicket). */
  publishFile?: (ticket: string, file: { bytes: FileBytes; mime?: string; ttlMs?: number }) => void;
  /** Answers peer-to-peer offers with a WebRTC peer; a function gives the test switches per offer. */
  p2p?: true | (() => { stopAfter?: number; refuse?: boolean | string; silent?: boolean });
}

export interface NodeLink {
  /** ws:// URL for the Hub's `nodeLinks` / `nodeUrl` setting. */
  url: string;
  /** Decoded CMD and TERMINAL frames the Hub sent, in order; `frame` names the frame type. */
  received: Array<{ frame: 'CMD' | 'TERMINAL'; [key: string]: any }>;
  readonly connections: number;
  /** What the peer-to-peer side did; null without `p2p`. */
  p2pStats: { offers: number; sessions: number; bytesServed: number; byes: number } | null;
  close(): Promise<void>;
}

/** Carries the gateway's commands and terminal input to a stand-in node and its streams back. */
export function startNodeLink(options: NodeLinkOptions): Promise<NodeLink>;

