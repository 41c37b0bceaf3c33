// One account's wallet as the admin console reads it, and the rules of its forms.

export interface WalletUsageItem {
  day?: string | null;
  model?: string | null;
  requests: number;
  promptTokens: number;
  completionTokens: number;
  chargeCents: number;
}

export interface WalletUsage {
  /** "model": one item per model; anything else: one item per day. */
  groupBy?: string | null;
  items: WalletUsageItem[];
  summary: { chargeCents: number };
  from?: string | null;
  to?: string | null;
}

export type WalletSource = 'admin' | 'user' | 'bonus' | (string & {});

export interface WalletEntry {
  id: string;
  source: WalletSource;
  deltaCents: number;
  balanceAfterCents: number;
  adminName?: string | null;
  provider?: string | null;
  note?: string | null;
  createdAt?: string | null;
}

export interface AdminUserWallet {
  /** Whether the account has an LLM API account at all. */
  linked: boolean;
  balanceCents: number | null;
  reservedCents?: number | null;
  usage?: WalletUsage | null;
  entries: WalletEntry[];
}

export const byModel = (usage: Pick<WalletUsage, 'groupBy'>) => usage.groupBy === 'model';

/** Per model: the dearest first. Per day: the latest first (a missing day sorts as empty text). */
export function sortUsageItems(usage: Pick<WalletUsage, 'groupBy' | 'items'>): WalletUsageItem[] {
  const items = [...usage.items];
  if (byModel(usage)) return items.sort((a, b) => b.chargeCents - a.chargeCents);
  return items.sort((a, b) => {
    const x = a.day ?? '';
    const y = b.day ?? '';
    return x < y ? 1 : x > y ? -1 : 0;
  });
}

/** Typed yuan as the number sent; NaN for an empty field, so that it never passes as 0. */
export const yuanFromField = (text: string) => (text.trim() === '' ? Number.NaN : Number(text));

/** A credit or a refund moves a positive number of yuan; the sign is the operation's. */
export const isPositiveAmount = (yuan: number) => Number.isFinite(yuan) && yuan > 0;

export const yuanOfCents = (cents: number) => '¥' + (cents / 100).toFixed(2);
