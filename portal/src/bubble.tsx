import { createRoot } from 'react-dom/client';
import { installDropGuard } from './app/dropGuard';
import { BubbleApp } from './bubble/BubbleApp';

// A file dropped on the bubble must not replace the page, as in the main window.
installDropGuard();

const root = document.getElementById('root');
if (root) createRoot(root).render(<BubbleApp />);
