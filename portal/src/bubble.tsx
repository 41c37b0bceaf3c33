import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { installDropGuard } from './app/dropGuard';
import { BubblePage, bubbleThemeIsDark } from './bubble/BubblePage';

// A file dropped on the bubble must not replace the page, as in the main window.
installDropGuard();

// The theme is read once: the bubble is small and short-lived in the user's eye, a reload follows a change.
const rootElement = document.documentElement;
rootElement.classList.add(bubbleThemeIsDark() ? 'theme-dark' : 'theme-light');

// Animations stop while the window is hidden (tray toggle), so a hidden bubble costs no frames.
const pauseWhenHidden = () => rootElement.classList.toggle('bubble-anim-paused', document.hidden);
pauseWhenHidden();
document.addEventListener('visibilitychange', pauseWhenHidden);

const root = document.getElementById('root');
if (root)
  createRoot(root).render(
    <StrictMode>
      <BubblePage />
    </StrictMode>,
  );
