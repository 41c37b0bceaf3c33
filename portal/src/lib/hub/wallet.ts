// The account's wallet as the Hub answers it (GET /api/hub/wallet). Pages read only its node billing.

export interface NodeBilling {
  /** Price of one billable node for one day, in cents. */
  dailyPriceCents: number;
  /** Billable nodes: usable nodes that are charged. */
  activeNodes: number;
  /** Usable nodes, charged or free. */
  activeTotalNodes: number;
  /** All enrolled nodes of the account. */
  totalNodes: number;
  /** Nodes paused because the balance ran short. */
  suspendedNodes: number;
  /** The account pays no node fees. */
  exempt: boolean;
  /** Days the balance lasts; null when the Hub gives no figure. */
  daysRemaining: number | null;
  /** Nodes that are free of charge for good. */
  freeNodes: number;
  /** The warning threshold in days that the remaining days fell below; null when no warning applies. */
  warningTier: number | null;
}

export interface Wallet {
  /** Absent in some answers (an older Hub, an account without node billing). */
  nodeBilling?: NodeBilling;
  [member: string]: unknown;
}

const count = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const orNull = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** The wallet's node billing with every figure readable (missing counts as 0, missing optional figures as null); null without one. */
export function nodeBillingOf(wallet: unknown): NodeBilling | null {
  const raw = wallet && typeof wallet === 'object' ? (wallet as { nodeBilling?: unknown }).nodeBilling : null;
  if (!raw || typeof raw !== 'object') return null;
  const b = raw as Record<string, unknown>;
  return {
    dailyPriceCents: count(b.dailyPriceCents),
    activeNodes: count(b.activeNodes),
    activeTotalNodes: count(b.activeTotalNodes),
    totalNodes: count(b.totalNodes),
    suspendedNodes: count(b.suspendedNodes),
    exempt: b.exempt === true,
    daysRemaining: orNull(b.daysRemaining),
    freeNodes: count(b.freeNodes),
    warningTier: orNull(b.warningTier),
  };
}
