// The account statement as the Hub answers GET /api/hub/statement, with the members the usage tab reads.
// Amounts ending in "Cents" are cents of yuan; a model usage day's `charge` is in yuan.

export interface StatementTotals {
  closingBalanceCents?: number;
  walletTopupCents?: number;
  nodeChargeCents?: number;
  modelChargeCents?: number;
}

export interface NodeChargeRow {
  at: string;
  day: string;
  activeNodes: number;
  billableNodes: number;
  amountCents: number;
}

export interface ModelUsageDay {
  day?: string;
  requests?: number;
  charge?: number;
}

export interface StatementEntry {
  ref: string;
  at: string;
  amountCents: number;
  balanceAfterCents: number;
  provider?: string | null;
  note?: string | null;
}

export interface Statement {
  totals?: StatementTotals;
  nodeCharges?: NodeChargeRow[];
  modelUsage?: { items?: ModelUsageDay[] };
  entries?: StatementEntry[];
}
