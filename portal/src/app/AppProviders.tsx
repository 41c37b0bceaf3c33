// The provider stack of the application, outermost first, with the root component and the parts that
// sit beside it.

import { lazy, Suspense } from 'react';
import { isDesktopShell } from '../lib/desktop';
import { App } from './App';
import { AuthProvider } from './auth/AuthProvider';
import { AppBarProvider } from '../context/layout/AppBarProvider';
import { PinsProvider } from '../context/layout/PinsProvider';
import { TopbarSlotProvider } from '../context/layout/TopbarSlotProvider';
import { HubRealtimeGate } from './notify/HubRealtimeGate';
import { NotifyProvider } from '../context/notify/NotifyProvider';
import { OpenTargetListener } from '../bubble/web/OpenTargetListener';
import { UpdateDialog } from '../update';

// Only a browser shows the in-page bubble: the desktop never fetches it, a browser after the first paint.
const WebBubble = lazy(() => import('../bubble/web/WebBubble').then((m) => ({ default: m.WebBubble })));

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
                {!isDesktopShell() && (
                  <Suspense fallback={null}>
                    <WebBubble />
                  </Suspense>
                )}
              </PinsProvider>
            </TopbarSlotProvider>
          </AppBarProvider>
        </NotifyProvider>
      </HubRealtimeGate>
    </AuthProvider>
  );
}
