// Types for TypeScript tests that start the stand-in local node (a child process).

import type { ChildProcess } from 'node:child_process';

export const SERVER_ENTRY: string;

export interface SseRecord {
  event: string;
  id?: string;
  /** The parsed JSON of the data lines; undefined when it is not JSON. */
  data: any;
  raw: string;
}

export function parseSseText(text: string): Generator<SseRecord>;

export interface StandinNodeOptions {
  dataDir?: string;
  workspace?: string;
  /** Launch environment overrides; null removes a variable. */
  env?: Record<string, string | null | undefined>;
  port?: number;
  /** e.g. ["serve", "--host", "127.0.0.1", "--port", "8790", "--data-dir", dir] */
  args?: string[];
  waitHealthy?: boolean;
  /** How long the start may take before it fails (default 60 s: a cap for a hang, not a speed check). */
  timeoutMs?: number;
  nodeBin?: string;
  entry?: string;
}

export interface StandinReply {
  status: number;
  headers: Headers;
  /** The whole envelope: {data} or {error: {code, message}}; null for an empty body. */
  body: any;
}

export interface StandinNode {
  /** http://127.0.0.1:<port>; null when the node never listened. */
  url: string | null;
  port: number | null;
  /** Read from admin.json (else ADMIN_API_KEY) at each access. */
  readonly adminKey: string | null;
  readonly tenantKey: string | null;
  dataDir: string;
  workspace: string;
  pid: number;
  child: ChildProcess;
  exited: Promise<{ code: number | null; signal: NodeJS.Signals | null }>;
  output(): string;
  request(
    method: string,
    path: string,
    options?: { body?: unknown; key?: string | null; headers?: Record<string, string> },
  ): Promise<StandinReply>;
  openSse(path: string, options?: { key?: string }): {
    response: Promise<Response>;
    records: AsyncGenerator<SseRecord>;
    close(): void;
  };
  stop(): Promise<void>;
}

export function startStandinNode(options?: StandinNodeOptions): Promise<StandinNode>;
