// The provider stack of the application, outermost first, with the root component and the parts that
// sit beside it.

import { isDesktopShell } from '../lib/desktop';
import { App } from './App';
import { OpenTargetListener, UpdateDialog, WebBubble } from './placeholders/sideParts';
import { AuthProvider } from './providers/AuthProvider';
import { AppBarProvider, HubRealtimeGate, NotifyProvider, PinsProvider, TopbarSlotProvider } from './providers/passThrough';

export function AppProviders() {
  return (
    <AuthProvider>
      <HubRealtimeGate>
        <NotifyProvider>
          <AppBarProvider>
            <TopbarSlotProvider>
              <PinsProvider>
                <App />
                <UpdateDialog />
                <OpenTargetListener />
                {/* The desktop has a bubble window of its own. */}
                {!isDesktopShell() && <WebBubble />}
              </PinsProvider>
            </TopbarSlotProvider>
          </AppBarProvider>
        </NotifyProvider>
      </HubRealtimeGate>
    </AuthProvider>
  );
}
