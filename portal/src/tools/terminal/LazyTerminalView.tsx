import { lazyPart } from '../../ui/common/lazyPart';

// The emulator is large: it comes in its own chunk when the first terminal tab is shown.
export const LazyTerminalView = lazyPart(
  () => import('./TerminalView').then((m) => m.default),
  <div className="cq-frame-placeholder">…</div>,
);
