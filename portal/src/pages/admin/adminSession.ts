// Where the console's Hub calls go: the current Hub and session token, read at the moment of the call.
// Without a token there is no call at all; the tab simply stays as it is.

import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';

export interface HubTarget {
  base: string;
  token: string;
}

export function hubTarget(): HubTarget | null {
  const token = getHubToken();
  return token ? { base: getHubBaseUrl(), token } : null;
}
