// Arriving at the API page through "/topup" (from the console or a payment link): the address moves to the
// settings page's API tab and the top-up dialog opens, with the asked amount when it is one.

import type { RouteMode } from '../../context/router';

export const SETTINGS_API_ROUTE = '/settings/api';

export interface TopupArrival {
  /** The amount text asked for; absent when missing or not above 0. */
  amount?: string;
}

interface AddressParts {
  pathname: string;
  search: string;
  hash: string;
}

/**
 * Whether the page was opened under "/topup", and with which amount. In the desktop the route lives in the
 * address's fragment ("#/topup?amount=30"), so that is where it is read there.
 */
export function readTopupArrival(address: AddressParts, mode: RouteMode): TopupArrival | null {
  let path = address.pathname;
  let query = address.search;
  if (mode === 'hash') {
    const route = address.hash.replace(/^#/, '');
    const q = route.indexOf('?');
    path = q >= 0 ? route.slice(0, q) : route;
    query = q >= 0 ? route.slice(q) : '';
  }
  if (!path.replace(/\/+$/, '').endsWith('/topup')) return null;
  const amount = new URLSearchParams(query).get('amount');
  const value = amount === null ? Number.NaN : Number(amount);
  return Number.isFinite(value) && value > 0 ? { amount: amount! } : {};
}

/**
 * The address that replaces the "/topup" one, with the query dropped. The router is not told: the page stays
 * until the next navigation, and a reload shows the settings page's API tab.
 */
export function settingsApiAddress(href: string, mode: RouteMode): string {
  const url = new URL(href);
  url.search = '';
  if (mode === 'hash') url.hash = SETTINGS_API_ROUTE;
  else {
    url.pathname = SETTINGS_API_ROUTE;
    url.hash = '';
  }
  return url.href;
}
