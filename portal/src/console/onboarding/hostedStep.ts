// What the hosted-model step of the onboarding makes of the node's two answers: the built-in model
// refresh and the balance. No React here.

import type { ConsoleLabels } from '../../ui/labels';
import { formatYuan, topupLink } from '../../tools/llm/balance';
import { readStored, removeStored, writeStored } from '../chat/storage';
import { consoleKeys } from '../frame/storageKeys';

/** A call's outcome as `Promise.allSettled` gives it. */
export type Settled<T> = { status: 'fulfilled'; value: T } | { status: 'rejected'; reason: unknown };

interface RefreshAnswer {
  ok?: boolean;
  reason?: string;
  view?: { providers?: Array<{ builtin?: boolean; type?: string; name?: string; model?: string }> };
}

interface BalanceAnswer {
  available?: unknown;
  currency?: unknown;
  topupUrl?: unknown;
  reason?: unknown;
}

export interface HostedSummary {
  ready: boolean;
  /** The built-in provider's name and model when ready. */
  name: string | null;
  model: string | null;
  /** Why the hosted models cannot be used; null when ready. */
  failure: string | null;
  /** The available amount, or null when unknown. */
  amount: string | null;
  /** Why the amount is unknown. */
  balanceNote: string | null;
  /** The node's top-up page, only when it is an http(s) address. */
  topupUrl: string | null;
}

type Labels = Pick<ConsoleLabels, 'onboardNodeOutdated' | 'onboardCloudUnavailable' | 'onboardBalanceUnknown'>;

/** A failed call's reason: a node that does not know the route (404) is too old for the hosted models. */
export function failureReason(err: unknown, labels: Labels): string {
  if (err && typeof err === 'object' && (err as { status?: unknown }).status === 404) return labels.onboardNodeOutdated;
  const message = err instanceof Error ? err.message : typeof err === 'string' ? err : String(err ?? '');
  return message.trim();
}

const text = (v: unknown) => (typeof v === 'string' ? v.trim() : '');

/** Yuan with two decimals; another currency is named rather than shown as yuan. */
export function formatAmount(available: unknown, currency: unknown): string | null {
  if (typeof available !== 'number' || !Number.isFinite(available)) return null;
  const code = text(currency).toUpperCase();
  return code === '' || code === 'CNY' ? formatYuan(available) : `${available.toFixed(2)} ${code}`;
}

export function hostedSummary(refresh: Settled<RefreshAnswer | null>, balance: Settled<BalanceAnswer | null>, labels: Labels): HostedSummary {
  let failure: string | null = null;
  let name: string | null = null;
  let model: string | null = null;
  if (refresh.status === 'rejected') {
    failure = failureReason(refresh.reason, labels) || labels.onboardCloudUnavailable;
  } else {
    const answer = refresh.value ?? {};
    const builtin = answer.ok !== false ? answer.view?.providers?.find((p) => p && (p.builtin === true || p.type === 'builtin')) : undefined;
    if (builtin) {
      name = text(builtin.name) || null;
      model = text(builtin.model) || null;
    } else {
      failure = text(answer.reason) || labels.onboardCloudUnavailable;
    }
  }

  let amount: string | null = null;
  let balanceNote: string | null = null;
  let topupUrl: string | null = null;
  if (balance.status === 'rejected') {
    balanceNote = failureReason(balance.reason, labels) || labels.onboardBalanceUnknown;
  } else {
    const answer = balance.value ?? {};
    amount = formatAmount(answer.available, answer.currency);
    if (amount === null) balanceNote = text(answer.reason) || labels.onboardBalanceUnknown;
    topupUrl = topupLink(answer.topupUrl, null);
  }
  return { ready: failure === null, name, model, failure, amount, balanceNote, topupUrl };
}

/** The hosted-model choice waits for the user's sign-in on this node. */
export function isCloudChoicePending(node: string): boolean {
  return readStored(consoleKeys.onboardCloud(node)) === '1';
}

export function setCloudChoicePending(node: string, pending: boolean): void {
  if (pending) writeStored(consoleKeys.onboardCloud(node), '1');
  else removeStored(consoleKeys.onboardCloud(node));
}

/** Opens the node's top-up page in a new window that cannot reach back into this one. */
export function openTopup(url: string | null): void {
  if (url) window.open(url, '_blank', 'noopener,noreferrer');
}
