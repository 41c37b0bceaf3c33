// The finance report as the console reads it, its date ranges and its money text.

export interface CountCents {
  count: number;
  cents: number;
}

export interface AdminTopupItem {
  ts: string;
  adminName?: string | null;
  adminId?: string | null;
  targetUserId: string;
  targetName?: string | null;
  deltaCents: number;
  reason?: string | null;
  ref?: string | null;
}

export interface ReportDay {
  day: string;
  topupCents: number;
  adminTopupCents: number;
  seatCents: number;
  refundCents: number;
  orderCount: number;
  netCents: number;
}

export interface ReportOrderItem {
  id: string;
  createdAt?: string | null;
  userId: string;
  userName?: string | null;
  /** "plan", "wallet", or anything else for an API top-up. */
  purpose: string;
  amountCents: number;
  provider?: string | null;
  status: string;
}

export interface BillingReport {
  wallet: {
    topupCents: number;
    adminTopupCents: number;
    refundCents: number;
    seatCents: number;
    adjustCents: number;
    netCents: number;
    closingBalanceCents: number;
  };
  orders: { walletTopup: CountCents; apiTopup: CountCents; plan: CountCents; refundedCount: number; refundedCents: number };
  adminTopups: { count: number; cents: number; items: AdminTopupItem[] };
  nodeBilling: { activeBillableNodes: number; mrrCents: number; billedUsers: number; suspendedUsers: number };
  users: { total: number; paidInRange: number };
  series: ReportDay[];
  orderItems: ReportOrderItem[];
}

export interface ReportRange {
  from: string;
  to: string;
}

export const DAY_MS = 86_400_000;

const utcDate = (ms: number) => new Date(ms).toISOString().slice(0, 10);

/** The last `days` days up to today, as UTC calendar dates (what the Hub's ledger days are). */
export function lastDays(days: number, now = Date.now()): ReportRange {
  return { from: utcDate(now - days * DAY_MS), to: utcDate(now) };
}

/** The report's money: "—" for an absent amount, else yuan with two decimals. */
export function reportMoney(cents: number | null | undefined): string {
  return cents == null ? '—' : '¥' + (cents / 100).toFixed(2);
}

export function exportFileName({ from, to }: ReportRange): string {
  return 'billing-' + from + '-' + to + '.csv';
}

/** A bar's width in per cent of the day with the largest net movement either way. */
export function barScale(rows: readonly ReportDay[]): number {
  return Math.max(1, ...rows.map((r) => Math.abs(r.netCents)));
}

export const barPercent = (net: number, scale: number) => Math.min(100, (Math.abs(net) / scale) * 100);

export const purposeKey = (purpose: string) =>
  purpose === 'plan' ? 'admin.rPlan' : purpose === 'wallet' ? 'admin.rWalletTopup' : 'admin.rApiTopup';
