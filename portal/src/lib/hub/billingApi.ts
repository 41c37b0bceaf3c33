import { seg } from './paths';
import { buildQuery, hubRequest } from './request';
import type { BillingChannel, DateRange, Order, Subscription, TopupOrder, UsageQuery } from './types';

// Plans, wallet, orders and the hosted-model service. Amounts are yuan unless a member ends in "Cents".

export const getSubscription = (base: string, token: string) =>
  hubRequest<Subscription | null>(base, token, '/api/hub/subscription');

export const listBillingChannels = (base: string, token: string) =>
  hubRequest<BillingChannel[]>(base, token, '/api/hub/billing/channels');

export const listOrders = (base: string, token: string) => hubRequest<Order[]>(base, token, '/api/hub/orders');

export const syncOrder = (base: string, token: string, orderId: string) =>
  hubRequest<{ paid: boolean }>(base, token, '/api/hub/orders/' + seg(orderId) + '/sync');

export const getWallet = <W = unknown>(base: string, token: string) => hubRequest<W>(base, token, '/api/hub/wallet');

export const getStatement = <S = unknown>(base: string, token: string, range: DateRange = {}) =>
  hubRequest<S>(base, token, '/api/hub/statement' + buildQuery({ from: range.from, to: range.to }));

export const getApiService = <V = unknown>(base: string, token: string, q: UsageQuery = {}) =>
  hubRequest<V>(base, token, '/api/hub/api-service' + buildQuery({ from: q.from, to: q.to, groupBy: q.groupBy }));

export const requestApiAccess = (
  base: string,
  token: string,
  body: { purpose: string; monthlyVolume?: string; contact?: string },
) => hubRequest<unknown>(base, token, '/api/hub/api-service/request', { method: 'POST', body });

export const topupApiService = (base: string, token: string, body: { amountYuan: number; provider: string; channel?: string }) =>
  hubRequest<TopupOrder>(base, token, '/api/hub/api-service/topup', { method: 'POST', body });
