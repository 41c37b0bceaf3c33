import { lazy, Suspense } from 'react';
import type { TerminalViewProps } from './TerminalView';

// The emulator is large: it comes in its own chunk when the first terminal tab is shown.
const TerminalView = lazy(() => import('./TerminalView'));

export function LazyTerminalView(props: TerminalViewProps) {
  return (
    <Suspense fallback={<div className="cq-frame-placeholder">…</div>}>
      <TerminalView {...props} />
    </Suspense>
  );
}
