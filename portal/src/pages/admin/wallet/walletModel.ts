// One account's wallet as the admin console reads it, and the rules of its forms.

import { CodedError } from '../../../lib/codedError';
import { formatCents } from '../adminFormat';

export interface WalletUsageItem {
  day?: string | null;
  model?: string | null;
  requests: number | null;
  promptTokens: number | null;
  completionTokens: number | null;
  chargeCents: number | null;
}

export interface WalletUsage {
  /** "model": one item per model; anything else: one item per day. */
  groupBy?: string | null;
  items: WalletUsageItem[];
  summary: { chargeCents: number | null };
  from?: string | null;
  to?: string | null;
}

export type WalletSource = 'admin' | 'user' | 'bonus' | (string & {});

export interface WalletEntry {
  id: string;
  source: WalletSource;
  deltaCents: number | null;
  balanceAfterCents: number | null;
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

const record = (v: unknown): Record<string, unknown> | null => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : null);
const amount = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const text = (v: unknown): string | null => (typeof v === 'string' ? v : null);
const records = (v: unknown): Record<string, unknown>[] => (Array.isArray(v) ? v.map(record).filter((r): r is Record<string, unknown> => r !== null) : []);

/**
 * The Hub's answer as the panel shows it. A part that is missing or of the wrong kind reads as unknown
 * ("—", an empty table), so a partial answer still shows what it holds; an answer that does not even say
 * whether the account has a ledger is refused with a readable error.
 */
export function walletFromAnswer(answer: unknown): AdminUserWallet {
  const w = record(answer);
  if (!w || typeof w.linked !== 'boolean') throw new CodedError('hub_bad_answer', 'the wallet answer says nothing of the ledger');
  const usage = record(w.usage);
  return {
    linked: w.linked,
    balanceCents: amount(w.balanceCents),
    reservedCents: amount(w.reservedCents),
    usage: usage && {
      groupBy: text(usage.groupBy),
      items: records(usage.items).map((i) => ({
        day: text(i.day),
        model: text(i.model),
        requests: amount(i.requests),
        promptTokens: amount(i.promptTokens),
        completionTokens: amount(i.completionTokens),
        chargeCents: amount(i.chargeCents),
      })),
      summary: { chargeCents: amount(record(usage.summary)?.chargeCents) },
      from: text(usage.from),
      to: text(usage.to),
    },
    entries: records(w.entries).map((e, i) => ({
      // The Hub's ids are unique; the place in the list only names an entry that came without one.
      id: text(e.id) || '#' + i,
      source: text(e.source) ?? '',
      deltaCents: amount(e.deltaCents),
      balanceAfterCents: amount(e.balanceAfterCents),
      adminName: text(e.adminName),
      provider: text(e.provider),
      note: text(e.note),
      createdAt: text(e.createdAt),
    })),
  };
}

/** An amount of the ledger, "—" when the Hub did not give one. */
export const centsOrDash = (cents: number | null | undefined) => (cents == null ? '—' : formatCents(cents));

export const byModel = (usage: Pick<WalletUsage, 'groupBy'>) => usage.groupBy === 'model';

/** Per model: the dearest first. Per day: the latest first (a missing day sorts as empty text). */
export function sortUsageItems(usage: Pick<WalletUsage, 'groupBy' | 'items'>): WalletUsageItem[] {
  const items = [...usage.items];
  if (byModel(usage)) return items.sort((a, b) => (b.chargeCents ?? 0) - (a.chargeCents ?? 0));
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

/** What the result line of a refund says: the amount and balance the Hub confirms, and only those. */
export function refundResultParts(answer: unknown): { amountCents: number | null; balanceCents: number | null } {
  const a = record(answer);
  return { amountCents: amount(a?.amountCents), balanceCents: amount(a?.balanceCents) };
}
