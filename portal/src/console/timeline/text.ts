// Text helpers of the timeline: folding long user messages, durations, tool argument summaries and the
// reading of balance errors.

import { textOf } from '../session/records';

export interface FoldResult {
  folded: boolean;
  head: string;
  hiddenLines: number;
  hiddenChars: number;
}

const lineCount = (text: string) => text.split('\n').length;

/** The head of a long text: at most `maxLines` lines and `maxChars` characters, never half a surrogate pair. */
export function foldText(text: string, { maxLines = 6, maxChars = 600 }: { maxLines?: number; maxChars?: number } = {}): FoldResult {
  const lines = text.split('\n');
  if (text === '' || (lines.length <= maxLines && text.length <= maxChars)) {
    return { folded: false, head: text, hiddenLines: 0, hiddenChars: 0 };
  }
  let head = lines.slice(0, maxLines).join('\n');
  if (head.length > maxChars) head = head.slice(0, maxChars);
  const last = head.charCodeAt(head.length - 1);
  if (last >= 0xd800 && last <= 0xdbff) head = head.slice(0, -1);
  return {
    folded: true,
    head,
    hiddenLines: Math.max(0, lines.length - lineCount(head)),
    hiddenChars: Math.max(0, text.length - head.length),
  };
}

export function foldHint(fold: FoldResult): { kind: 'lines' | 'chars'; count: number } | null {
  if (!fold.folded) return null;
  if (fold.hiddenLines > 0) return { kind: 'lines', count: fold.hiddenLines };
  if (fold.hiddenChars > 0) return { kind: 'chars', count: fold.hiddenChars };
  return null;
}

/** 999ms, 12.5s, 3m, 3m12s; nothing for a missing or non-positive time. */
export function formatDuration(ms: number | null | undefined): string {
  if (typeof ms !== 'number' || !Number.isFinite(ms) || ms <= 0) return '';
  if (ms < 1_000) return `${Math.round(ms)}ms`;
  if (ms < 60_000) return `${(ms / 1_000).toFixed(1)}s`;
  const minutes = Math.floor(ms / 60_000);
  const seconds = Math.floor((ms % 60_000) / 1_000);
  return seconds === 0 ? `${minutes}m` : `${minutes}m${seconds}s`;
}

const SUMMARY_KEYS = ['command', 'path', 'file_path', 'pattern', 'query', 'name', 'url'] as const;
const SUMMARY_MAX = 120;

/** One line that tells what a tool call is about. */
export function toolArgSummary(args: unknown): string {
  if (args === null || args === undefined) return '';
  if (typeof args !== 'object') return String(args);
  const o = args as Record<string, unknown>;
  for (const key of SUMMARY_KEYS) {
    const v = textOf(o[key]);
    if (v !== '') return v;
  }
  let json: string | undefined;
  try {
    json = JSON.stringify(args);
  } catch {
    return '';
  }
  if (typeof json !== 'string') return '';
  return json.length > SUMMARY_MAX ? json.slice(0, SUMMARY_MAX) + '…' : json;
}

const BALANCE = /insufficient[_\s]*(balance|quota)|余额不足|额度不足|欠费/i;
const NEEDED = /需要约?\s*(\d+(?:\.\d+)?)\s*元/;

export function isBalanceError(text: string): boolean {
  return BALANCE.test(text);
}

/** The amount an error says is needed ("需要约 3.5 元" → 3.5); null when it names none. */
export function neededAmountOf(text: string): number | null {
  const m = NEEDED.exec(text);
  if (!m) return null;
  const n = Number(m[1]);
  return Number.isFinite(n) && n > 0 ? n : null;
}
