// A project's MCP servers as the settings panel edits them: rows from the node's answer, the KEY=VALUE
// texts of environments and headers, the server a row stands for, and the checks before a save.

import type { ConsoleLabels } from '../../ui/labels';

export type McpType = 'stdio' | 'http' | 'sse' | 'builtin';

export interface McpServer {
  name: string;
  type: McpType;
  enabled: boolean;
  builtin?: string;
  command?: string;
  env?: Record<string, string>;
  url?: string;
  headers?: Record<string, string>;
}

export interface McpRow {
  /** Stable within this visit, so a renamed row keeps its card. */
  key: string;
  name: string;
  type: McpType;
  url: string;
  command: string;
  envText: string;
  headersText: string;
  enabled: boolean;
  builtin: string;
  editable: boolean;
  removable: boolean;
  readonlyReason: string;
  testing: boolean;
  result: { ok: boolean; text: string } | null;
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const TYPES: readonly McpType[] = ['stdio', 'http', 'sse', 'builtin'];

/** "KEY=VALUE" lines of an object of texts; empty when there is none. */
export function formatKeyValueText(values: unknown): string {
  if (!values || typeof values !== 'object' || Array.isArray(values)) return '';
  return Object.entries(values as Record<string, unknown>)
    .map(([k, v]) => `${k}=${typeof v === 'string' ? v : String(v ?? '')}`)
    .join('\n');
}

/**
 * Reads "KEY=VALUE" lines: blank lines, lines without "=" and lines starting with "=" are skipped; key and
 * value are trimmed and a later key wins. Undefined when no key was read.
 */
export function parseKeyValueText(source: string): Record<string, string> | undefined {
  const out: Record<string, string> = {};
  let any = false;
  for (const raw of source.split(/\r?\n/)) {
    const line = raw.trim();
    const at = line.indexOf('=');
    if (at <= 0) continue;
    const key = line.slice(0, at).trim();
    if (!key) continue;
    out[key] = line.slice(at + 1).trim();
    any = true;
  }
  return any ? out : undefined;
}

let nextKey = 0;
export const newRowKey = (): string => 'mcp' + ++nextKey;

/** A server of the node's answer as an editable row. */
export function rowFromServer(raw: Record<string, unknown>): McpRow {
  const type = TYPES.includes(raw.type as McpType) ? (raw.type as McpType) : 'stdio';
  const args = Array.isArray(raw.commandArgs) ? raw.commandArgs.filter((a): a is string => typeof a === 'string') : [];
  return {
    key: newRowKey(),
    name: text(raw.name),
    type,
    url: text(raw.url),
    command: text(raw.command) || args.join(' '),
    envText: formatKeyValueText(raw.env),
    headersText: formatKeyValueText(raw.headers),
    enabled: raw.enabled !== false,
    builtin: text(raw.builtin),
    editable: raw.editable !== false,
    removable: raw.removable !== false,
    readonlyReason: text(raw.readonlyReason),
    testing: false,
    result: null,
  };
}

export function rowsFromAnswer(answer: unknown): McpRow[] {
  const list = Array.isArray(answer) ? answer : Array.isArray((answer as { servers?: unknown })?.servers) ? (answer as { servers: unknown[] }).servers : [];
  return list.filter((s): s is Record<string, unknown> => !!s && typeof s === 'object').map(rowFromServer);
}

export function emptyRow(): McpRow {
  return rowFromServer({ name: '', type: 'stdio', enabled: true });
}

/** The server a row stands for, as the node's test and save take it. */
export function serverFromRow(row: McpRow): McpServer {
  const server: McpServer = { name: row.name.trim(), type: row.type, enabled: row.enabled };
  if (row.type === 'builtin') {
    server.builtin = row.builtin || row.name.trim();
  } else if (row.type === 'stdio') {
    server.command = row.command.trim();
    const env = parseKeyValueText(row.envText);
    if (env) server.env = env;
  } else {
    server.url = row.url.trim();
    const headers = parseKeyValueText(row.headersText);
    if (headers) server.headers = headers;
  }
  return server;
}

/** What a save would send, as text (test results and the read-only rows do not count). */
export function mcpSavedKey(rows: readonly McpRow[]): string {
  return JSON.stringify(rows.filter((r) => r.editable).map(serverFromRow));
}

type McpLabels = Pick<ConsoleLabels, 'nsMcpInvalidName' | 'nsMcpDuplicated' | 'nsMcpInvalidTarget'>;

/**
 * The first fault among the editable rows, in row order: a missing name, a name an earlier editable row
 * took, a missing command or address. Rows the node delivers itself are not checked.
 */
export function mcpSaveFault(rows: readonly McpRow[], labels: McpLabels): string | null {
  const seen = new Set<string>();
  for (const row of rows) {
    if (!row.editable) continue;
    const name = row.name.trim();
    if (!name) return labels.nsMcpInvalidName;
    if (seen.has(name)) return `${labels.nsMcpDuplicated}: ${name}`;
    seen.add(name);
    const target = row.type === 'stdio' ? row.command : row.type === 'builtin' ? 'builtin' : row.url;
    if (!target.trim()) return `${name}: ${labels.nsMcpInvalidTarget}`;
  }
  return null;
}
