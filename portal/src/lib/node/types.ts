// The one interface every page, console panel and tool uses to talk to a node, whatever carries the calls
// (HTTP to the local node, or the Hub's gateway to a remote one). Both transports implement it in full.

import type { SocketFactory } from '../gateway/socket';

/** One node as the web application addresses it. */
export interface NodeDescriptor {
  id: string;
  label: string;
  mode: 'http' | 'gateway';
  /** Base URL without a trailing "/". */
  endpoint: string;
  platform?: string;
  /** The node belongs to this desktop. */
  managed: boolean;
  /** The key is the node's admin key. */
  admin: boolean;
}

/** A remote node's gateway credential, as the Hub issued it. */
export interface GatewayCreds {
  url: string;
  /** The signed credential, Base64. */
  auth: string;
  /** Node ids the credential covers. */
  scope: string[];
  nodeId: string;
  socketFactory?: SocketFactory;
}

export interface NodeClientOptions {
  descriptor: NodeDescriptor;
  /** Bearer key for the HTTP transport. */
  apiKey?: string;
  gateway?: GatewayCreds;
}

/** One event of a chat. `data` depends on `type`. */
export interface SessionEvent {
  sessionId?: string;
  seq: number;
  ts: string | number;
  type: string;
  data: any;
}

export type SessionStatus =
  | 'idle'
  | 'running'
  | 'waiting_approval'
  | 'waiting_question'
  | 'completed'
  | 'error'
  | 'interrupted'
  | 'stopped'
  | (string & {});

export interface PendingApproval {
  id: string;
  status: string;
  toolName?: string;
  reason?: string;
  arguments?: unknown;
  [key: string]: unknown;
}

export interface PendingQuestion {
  id: string;
  status: string;
  kind?: string;
  question?: string;
  options?: unknown[];
  [key: string]: unknown;
}

/** A chat's state as the node reports it; the console reads the members it knows and keeps the rest. */
export interface SessionState {
  sessionId: string;
  status?: SessionStatus;
  name?: string;
  model?: string;
  permissionMode?: string;
  approvals?: PendingApproval[];
  questions?: PendingQuestion[];
  pendingSteers?: unknown[];
  [key: string]: unknown;
}

/** The state of a file as the node reports it in file answers and file-change events. */
export interface FileVersion {
  size: number;
  /** Modification time, ISO 8601. */
  mtime: string;
}

export interface WriteFileOptions {
  expected?: FileVersion | null;
}

/** A node notification: chat status, approvals, questions, finished turns, shell tasks. */
export interface NodeNotification {
  kind: string;
  projectId?: string | null;
  sessionId?: string | null;
  data?: any;
  ts?: string | number;
  [key: string]: unknown;
}

/** One record of the terminal stream; `data` is the output bytes in Base64. */
export interface TerminalRecord {
  terminalId: string;
  kind: 'data' | 'opened' | 'exited' | 'error' | (string & {});
  seq?: number;
  data?: string;
  [key: string]: unknown;
}

export interface EventsPage {
  events: SessionEvent[];
  latestSeq: number;
  earliestSeq: number;
  hasMore: boolean;
}

export interface TurnsPage {
  turns: any[];
  hasMore: boolean;
  earliestSeq: number;
  total: number;
  userTotal: number;
}

export interface TurnReply {
  startSeq: number;
  endSeq: number;
  status: string;
  startedAt: string;
  endedAt: unknown;
  userMessages: unknown[];
  reply: { text: string; [key: string]: unknown } | null;
  truncated: boolean;
  producedFiles: unknown[];
}

export interface FileLink {
  url: string;
  mime: string;
  size?: number;
  expires?: number;
  etag?: string;
  via: 'local' | 'gateway' | 'p2p';
}

export interface ModelList {
  models: any[];
  endpoint: string;
  nonChat: any[];
}

/** Members whose value is null, absent or "" are left out of the HTTP query. */
export type UsageQuery = Record<string, string | number | boolean | null | undefined>;

export interface SearchContentOptions {
  path?: string;
  regex?: boolean;
  caseSensitive?: boolean;
  includeIgnored?: boolean;
}

export interface EventsQueryOptions {
  since?: number;
  before?: number;
  maxBytes?: number;
  /** Exactly false asks for a page without delta events. */
  detail?: boolean;
}

export interface StreamEventsOptions {
  since?: number;
  detail?: boolean;
  /** Open a fresh connection even when a shared one is open. */
  force?: boolean;
  onBackfillError?: (error: unknown) => void;
  /** Called for every chunk the connection receives, whichever chat it concerns. */
  onActivity?: () => void;
}

export type Unsubscribe = () => void;

/**
 * Operations answering `Promise<T = any>` pass the node's answer through; the consuming code knows which
 * members it reads. "Nothing" results resolve with undefined once the node accepted the call.
 */
export interface NodeClient {
  readonly descriptor: NodeDescriptor;

  // Node, usage and self-update
  getNodeInfo<T = any>(): Promise<T>;
  getNodeHost<T = any>(projectId: string): Promise<T>;
  getNodeLlm<T = any>(): Promise<T>;
  getLlmBalance<T = any>(): Promise<T>;
  refreshBuiltinLlm<T = any>(): Promise<T>;
  usageSummary<T = any>(query: UsageQuery): Promise<T>;
  usageRecords<T = any>(query: UsageQuery): Promise<T>;
  usagePricing<T = any>(): Promise<T>;
  updateUsagePricing<T = any>(pricing: unknown): Promise<T>;
  updateNodeLlm<T = any>(settings: unknown): Promise<T>;
  nodeLlmModels<T = any>(request: unknown): Promise<T>;
  selfUpdateStatus<T = any>(projectId?: string): Promise<T>;
  selfUpdateCheck<T = any>(projectId?: string): Promise<T>;
  selfUpdateInstall<T = any>(projectId?: string, force?: boolean): Promise<T>;
  listSessionStates<T = any>(): Promise<T[]>;

  // Projects, configuration, models, tools and MCP
  listProjects<T = any>(): Promise<T[]>;
  createProject<T = any>(spec: { name?: string; workspaceRoot?: string; [key: string]: unknown }): Promise<T>;
  deleteProject(projectId: string): Promise<void>;
  renameProject(projectId: string, name: string): Promise<void>;
  getConfig<T = any>(projectId: string): Promise<T>;
  updateConfig<T = any>(projectId: string, config: unknown): Promise<T>;
  listModels(projectId: string): Promise<ModelList>;
  listTools<T = any>(projectId: string): Promise<T>;
  listMcp<T = any>(projectId: string): Promise<T>;
  updateMcp<T = any>(projectId: string, servers: unknown): Promise<T>;
  testMcp<T = any>(projectId: string, server: unknown): Promise<T>;
  projectStats<T = any>(projectId: string): Promise<T>;

  // Folders of the node's machine
  listDir<T = any>(path?: string): Promise<T>;
  searchDir<T = any>(path: string, q: string, limit?: number): Promise<T>;
  makeDir<T = any>(path: string, name: string): Promise<T>;

  // Workspace files
  listFiles<T = any>(projectId: string, path?: string): Promise<T>;
  readFile<T = any>(projectId: string, path: string): Promise<T>;
  downloadFile<T = any>(projectId: string, path: string): Promise<T>;
  fileStreamUrl(projectId: string, path: string, options?: { direct?: boolean }): Promise<FileLink | null>;
  /**
   * With `expected` (the state the text was edited from; null: no file there) the node refuses the write
   * with the code "file_changed" when the file is no longer in that state. Nodes that predate it write anyway.
   */
  writeFile<T = any>(projectId: string, path: string, content: string, options?: WriteFileOptions): Promise<T>;
  writeFileBase64<T = any>(projectId: string, path: string, base64: string): Promise<T>;
  createDir<T = any>(projectId: string, path: string): Promise<T>;
  createFile<T = any>(projectId: string, path: string, content?: string): Promise<T>;
  deleteFiles<T = any>(projectId: string, paths: string[]): Promise<T>;
  searchFiles<T = any>(projectId: string, q: string): Promise<T>;
  searchContent<T = any>(projectId: string, q: string, options?: SearchContentOptions): Promise<T>;
  renamePath<T = any>(projectId: string, path: string, name: string): Promise<T>;
  moveFiles<T = any>(projectId: string, paths: string[], dest: string): Promise<T>;
  copyFiles<T = any>(projectId: string, paths: string[], dest: string): Promise<T>;
  zipDownload<T = any>(projectId: string, paths: string[]): Promise<T>;

  // Shell and terminals
  runCommand<T = any>(projectId: string, command: string, timeoutSeconds?: number): Promise<T>;
  listShellTasks<T = any>(projectId: string): Promise<T[]>;
  killShellTask<T = any>(projectId: string, taskId: string): Promise<T>;
  listTerminals<T = any>(projectId: string): Promise<T[]>;
  createTerminal<T = any>(projectId: string, label?: string): Promise<T>;
  replayTerminal<T = any>(projectId: string, terminalId: string): Promise<T>;
  closeTerminal<T = any>(projectId: string, terminalId: string): Promise<T>;
  removeTerminal(projectId: string, terminalId: string): Promise<void>;
  renameTerminal<T = any>(projectId: string, terminalId: string, label: string): Promise<T>;
  terminalHistory<T = any>(projectId: string, terminalId: string, options?: { limit?: number }): Promise<T[]>;
  getTerminalSettings<T = any>(projectId: string): Promise<T>;
  updateTerminalSettings<T = any>(projectId: string, patch: Record<string, unknown>): Promise<T>;
  writeTerminal(projectId: string, terminalId: string, data: string): Promise<void>;
  resizeTerminal(projectId: string, terminalId: string, cols: number, rows: number): Promise<void>;
  streamTerminals(
    projectId: string,
    onOutput: (record: TerminalRecord) => void,
    onClosed?: () => void,
  ): Unsubscribe;

  // Git (repo names a repository inside the workspace; absent means the workspace's own)
  gitRepos<T = any>(projectId: string): Promise<T>;
  gitStatus<T = any>(projectId: string, path?: string, repo?: string): Promise<T>;
  gitDiff<T = any>(projectId: string, path?: string, staged?: boolean, repo?: string): Promise<T>;
  gitBranches<T = any>(projectId: string, repo?: string): Promise<T>;
  gitRefs<T = any>(projectId: string, repo?: string): Promise<T>;
  gitLog<T = any>(projectId: string, path?: string, max?: number, repo?: string): Promise<T>;
  gitShow<T = any>(projectId: string, hash: string, path?: string, repo?: string): Promise<T>;
  gitFetch<T = any>(projectId: string, repo?: string): Promise<T>;
  gitStage<T = any>(projectId: string, paths?: string[], repo?: string): Promise<T>;
  gitUnstage<T = any>(projectId: string, paths?: string[], repo?: string): Promise<T>;
  gitCommit<T = any>(projectId: string, message: string, repo?: string): Promise<T>;
  gitCommitMessage<T = any>(projectId: string, repo?: string, lang?: string): Promise<T>;
  gitCheckout<T = any>(projectId: string, branch: string, create?: boolean, repo?: string): Promise<T>;
  gitPull<T = any>(projectId: string, repo?: string): Promise<T>;
  gitPush<T = any>(projectId: string, repo?: string): Promise<T>;

  // Chats
  listSessions<T = any>(projectId: string): Promise<T[]>;
  createSession(projectId: string, model?: string, lang?: string, mode?: string): Promise<SessionState>;
  setSessionLang(projectId: string, sessionId: string, lang: string): Promise<void>;
  getState(projectId: string, sessionId: string): Promise<SessionState>;
  deleteSession(projectId: string, sessionId: string): Promise<void>;
  renameSession(projectId: string, sessionId: string, name: string): Promise<void>;
  setSessionModel(projectId: string, sessionId: string, model: string): Promise<void>;
  setSessionLlm<T = any>(projectId: string, sessionId: string, llm: Record<string, unknown>): Promise<T>;
  setSessionMode(projectId: string, sessionId: string, mode: string): Promise<void>;
  setSessionDraft(projectId: string, sessionId: string, draft: string): Promise<void>;
  submitTurn(projectId: string, sessionId: string, input: string, attachments?: unknown[]): Promise<void>;
  resume(projectId: string, sessionId: string): Promise<void>;
  steer(projectId: string, sessionId: string, text: string, attachments?: unknown[]): Promise<void>;
  unsteer(projectId: string, sessionId: string, index: number): Promise<unknown[]>;
  interrupt(projectId: string, sessionId: string): Promise<void>;
  listApprovals(projectId: string, sessionId: string): Promise<PendingApproval[]>;
  answerApproval(projectId: string, sessionId: string, approvalId: string, decision: ApprovalDecision): Promise<void>;
  listQuestions(projectId: string, sessionId: string): Promise<PendingQuestion[]>;
  answerQuestion(projectId: string, sessionId: string, questionId: string, answer: unknown): Promise<void>;
  getEvents(projectId: string, sessionId: string, options?: EventsQueryOptions): Promise<EventsPage>;
  getSessionTurns(projectId: string, sessionId: string, options?: { before?: number; limit?: number }): Promise<TurnsPage>;
  getSessionTurnReply(projectId: string, sessionId: string, turnId: number | string): Promise<TurnReply>;
  readSessionAttachment<T = any>(projectId: string, sessionId: string, path: string): Promise<T>;
  getSessionChanges<T = any>(projectId: string, sessionId: string): Promise<T>;
  getSessionChangeDiff<T = any>(projectId: string, sessionId: string, changeId: number | string): Promise<T>;
  restoreSessionChange<T = any>(
    projectId: string,
    sessionId: string,
    changeId: number | string,
    paths?: string[],
  ): Promise<T>;
  streamEvents(
    projectId: string,
    sessionId: string,
    onEvent: (event: SessionEvent) => void,
    onClosed?: (reason?: StreamCloseReason) => void,
    options?: StreamEventsOptions,
  ): Unsubscribe;
  /**
   * `onOpen`, where the client has it, hears each time the notification connection (re)opens: what the node
   * sent while none was open is lost, so a listener that keeps state reloads it then.
   */
  subscribeNotify(onNotify: (notification: NodeNotification) => void, onOpen?: () => void): Unsubscribe;
}

/** Why an event stream ended: "auth" when the node or the gateway refused the credentials. */
export type StreamCloseReason = 'closed' | 'auth';

/** The approval decisions a user can give, in the order the console offers them. */
export const APPROVAL_DECISIONS = ['once', 'always_tool', 'always_command', 'deny'] as const;
export type ApprovalDecision = (typeof APPROVAL_DECISIONS)[number];

/** The status node notifications use for a removed chat. */
export const SESSION_DELETED = 'deleted';
