import { createRoot } from 'react-dom/client';
import { BubbleApp } from './bubble/BubbleApp';

const root = document.getElementById('root');
if (root) createRoot(root).render(<BubbleApp />);
