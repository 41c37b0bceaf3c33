// The main bundle's start-up, in order: the client core (in the desktop it routes Hub requests through the
// local node), the router (a start-up hash route becomes a path over HTTP), the request for the first page's
// code, animation pausing, the permission for attention alerts, in the desktop the relay that hands the drop
// targets files dragged in from the file manager, the guard against files dropped beside the drop targets,
// the desktop's dressing, then the provider stack.

import './lib/desktop';
import './context/router';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { pauseAnimationsWhenHidden } from './app/animationPause';
import { loadStartPageCode } from './app/App';
import { AppProviders } from './app/AppProviders';
import { requestAttentionPermission } from './app/attentionPermission';
import { applyDesktopFrame } from './app/boot';
import { installDropGuard } from './app/dropGuard';
import { keepTypingLocal } from './app/typingBoundary';
import { ThemeProvider } from './context/theme';
import './styles/index.css';
import './app/frame.css';
import { I18nProvider } from './i18n';
import { installLocalFileDrops, isDesktop } from './lib/desktop';

loadStartPageCode();
pauseAnimationsWhenHidden();
requestAttentionPermission();
if (isDesktop) installLocalFileDrops();
installDropGuard();
keepTypingLocal();
if (isDesktop) applyDesktopFrame();

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <I18nProvider>
        <ThemeProvider>
          <AppProviders />
        </ThemeProvider>
      </I18nProvider>
    </StrictMode>,
  );
}
