// What an approval card shows and offers: its table rows and the decisions that apply to its tool.

import { APPROVAL_DECISIONS, type ApprovalDecision, type PendingApproval } from '../../lib/node';

export interface ApprovalRow {
  key: string;
  value: string;
}

/** The names of the first two rows, in the user's language (labels `approvalTool`, `approvalReason`). */
export interface ApprovalRowNames {
  tool: string;
  reason: string;
}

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
export function approvalRows(approval: PendingApproval, names: ApprovalRowNames, limit = 120): ApprovalRow[] {
  const rows: ApprovalRow[] = [
    { key: names.tool, value: cellText(approval.toolName, limit) },
    { key: names.reason, value: cellText(approval.reason, limit) },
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
