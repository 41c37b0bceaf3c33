// An empty chat (or the start screen) puts the caret in its composer, once per chat; never while the user is
// in another field or a dialog (the keys typed there would land in the composer behind it).
import { useEffect, useRef, type RefObject } from 'react';
import type { RichInputHandle } from './RichInput';

/** An empty composer takes the focus by itself only on a window at least this wide (a phone's keyboard would cover the page). */
const AUTOFOCUS_MIN_WIDTH = 721;

export function useComposerFocus(input: RefObject<RichInputHandle>, empty: boolean | undefined, sessionId: string | null): void {
  const focusedFor = useRef<string | null | undefined>(undefined);
  useEffect(() => {
    if (!empty || focusedFor.current === sessionId) return;
    focusedFor.current = sessionId;
    if (window.innerWidth < AUTOFOCUS_MIN_WIDTH) return;
    const frame = requestAnimationFrame(() => {
      if (!userIsElsewhere(document.activeElement)) input.current?.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, [empty, sessionId]);
}

/** Whether the focus is in a field the user types in, or in a dialog: a place the composer must not take it from. */
function userIsElsewhere(active: Element | null): boolean {
  if (!(active instanceof HTMLElement) || active === document.body) return false;
  // Another chat's composer, or a field no longer on screen, holds no typing worth keeping the focus for.
  if (active.closest('.cq-rich-box') || active.getClientRects().length === 0) return false;
  if (active.closest('[role="dialog"]')) return true;
  if (active.isContentEditable || active instanceof HTMLTextAreaElement || active instanceof HTMLSelectElement) return true;
  return active instanceof HTMLInputElement && !['checkbox', 'radio', 'button', 'submit', 'reset', 'file', 'image', 'range', 'color'].includes(active.type);
}
