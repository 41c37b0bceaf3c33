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
  nodeBilling: NodeBilling;
  [member: string]: unknown;
}
