// Maximising hides the tab strip, and restoring removes the restore button: when the control that had the
// keyboard's focus goes with them, the focus moves to the restore button, and back to the strip's active
// tab once the tab is restored, instead of dropping to the page's start.

import { useEffect, useRef, type RefObject } from 'react';

const focusLost = () => !document.activeElement || document.activeElement === document.body;

export function useMaximizedFocus(isMaximized: boolean, restoreRef: RefObject<HTMLElement>) {
  const was = useRef(isMaximized);
  useEffect(() => {
    const before = was.current;
    was.current = isMaximized;
    if (before === isMaximized || !focusLost()) return;
    if (isMaximized) restoreRef.current?.focus();
    else document.querySelector<HTMLElement>('.cq-tabs .cq-tab[tabindex="0"]')?.focus();
  }, [isMaximized, restoreRef]);
}
