// What an approval card shows and offers: its table rows and the decisions that apply to its tool.

import { APPROVAL_DECISIONS, type ApprovalDecision, type PendingApproval } from '../../lib/node';

export interface ApprovalRow {
  key: string;
  value: string;
}

const TOOL_KEY = '🔧 工具';
const REASON_KEY = '💬 原因';

/** A table cell: one short line of text. */
export function cellText(value: unknown, limit = 120): string {
  let text: string;
  if (value === null || value === undefined) text = '';
  else if (typeof value === 'string') text = value;
  else {
    try {
      text = JSON.stringify(value) ?? String(value);
    } catch {
      text = String(value);
    }
  }
  text = text.replace(/\r?\n/g, '↵');
  return text.length > limit ? text.slice(0, limit) + '…' : text;
}

/** The tool, the reason, then one row per argument in the arguments' order. */
export function approvalRows(approval: PendingApproval, limit = 120): ApprovalRow[] {
  const rows: ApprovalRow[] = [
    { key: TOOL_KEY, value: cellText(approval.toolName, limit) },
    { key: REASON_KEY, value: cellText(approval.reason, limit) },
  ];
  const args = approval.arguments;
  if (args && typeof args === 'object' && !Array.isArray(args)) {
    for (const [key, value] of Object.entries(args as Record<string, unknown>)) rows.push({ key, value: cellText(value, limit) });
  }
  return rows;
}

/** The decisions offered for a tool: "always_command" only for shell commands; the "always" ones go under "more". */
export function decisionsFor(toolName: string | undefined): { direct: ApprovalDecision[]; more: ApprovalDecision[] } {
  const offered = APPROVAL_DECISIONS.filter((d) => d !== 'always_command' || toolName === 'run_shell');
  return {
    direct: offered.filter((d) => !d.startsWith('always')),
    more: offered.filter((d) => d.startsWith('always')),
  };
}

/** "#" and the first 10 characters of an id. */
export const shortId = (id: string) => '#' + id.slice(0, 10);
