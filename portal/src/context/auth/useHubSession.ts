// The current Hub address and stored token as React state, followed across this page and other pages.

import { useSyncExternalStore } from 'react';
import { getHubBaseUrl, getHubToken, onHubSessionChanged } from '../../lib/hub/session';

export function useHubSession(): { baseUrl: string; token: string | null } {
  const token = useSyncExternalStore(onHubSessionChanged, getHubToken);
  const baseUrl = useSyncExternalStore(onHubSessionChanged, getHubBaseUrl);
  return { baseUrl, token };
}
