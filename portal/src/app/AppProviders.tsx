// The provider stack of the application, outermost first, with the root component and the parts that
// sit beside it.

import { isDesktopShell } from '../lib/desktop';
import { App } from './App';
import { AuthProvider } from './auth/AuthProvider';
import { AppBarProvider } from '../context/layout/AppBarProvider';
import { PinsProvider } from '../context/layout/PinsProvider';
import { TopbarSlotProvider } from '../context/layout/TopbarSlotProvider';
import { HubRealtimeGate } from './notify/HubRealtimeGate';
import { NotifyProvider } from '../context/notify/NotifyProvider';
import { OpenTargetListener } from '../bubble/web/OpenTargetListener';
import { WebBubble } from '../bubble/web/WebBubble';
import { UpdateDialog } from '../update';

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
