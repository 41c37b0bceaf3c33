// Binds the Hub's realtime channel to the signed-in session: it runs exactly while a user is signed in.

import type { ReactNode } from 'react';
import { HubRealtimeProvider } from '../../lib/hub/HubRealtimeProvider';
import { useAuth } from '../../context/auth/authContext';
import { useHubSession } from '../../context/auth/useHubSession';

export function HubRealtimeGate({ children }: { children?: ReactNode }) {
  const { user } = useAuth();
  const { baseUrl, token } = useHubSession();
  return (
    <HubRealtimeProvider baseUrl={baseUrl} token={token ?? ''} enabled={user !== null} client="web">
      {children}
    </HubRealtimeProvider>
  );
}
