// The bubble window's provider stack: the Hub's realtime channel for the remote devices' chats (while a
// user is signed in), the languages (the window title follows them), and the bubble itself.

import { useEffect, useState } from 'react';
import { I18nProvider } from '../i18n';
import { defaultHubUrl } from '../lib/desktop';
import { HubRealtimeProvider } from '../lib/hub/HubRealtimeProvider';
import { getHubSessionInfo, onHubSessionChanged, type HubSession } from '../lib/hub/session';
import { BubbleWindow } from './BubbleWindow';

export function BubblePage() {
  const [session, setSession] = useState<HubSession | null>(getHubSessionInfo);
  // The sign-in happens in the main window; storage events carry it here.
  useEffect(() => onHubSessionChanged(() => setSession(getHubSessionInfo())), []);
  const token = session?.token ?? '';
  return (
    <HubRealtimeProvider baseUrl={session?.baseUrl || defaultHubUrl()} token={token} enabled={token !== ''} client="web">
      <I18nProvider titleKey="bubble.windowTitle">
        <BubbleWindow />
      </I18nProvider>
    </HubRealtimeProvider>
  );
}

/** The theme, read once when the page loads: the stored choice, else the system's. */
export function bubbleThemeIsDark(): boolean {
  let stored: string | null = null;
  try {
    stored = localStorage.getItem('vyagent.portal.theme');
  } catch {
    // Storage refused: the system's choice decides.
  }
  if (stored === 'dark') return true;
  if (stored === 'light') return false;
  try {
    return window.matchMedia('(prefers-color-scheme: dark)').matches;
  } catch {
    return false;
  }
}
