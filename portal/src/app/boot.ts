// The main bundle's side of the boot: dismissing the splash of the entry page and dressing the page for
// the desktop.

declare global {
  interface Window {
    /** Set by the entry page: asks the boot splash to go away (any number of calls). */
    __vyBootReady?: () => void;
  }
}

export const DESKTOP_TITLE = 'VYAgent';

export function bootReady(): void {
  const ready = typeof window === 'undefined' ? undefined : window.__vyBootReady;
  if (typeof ready === 'function') ready();
}

/** "windows", "macos" (also guessed from a Mac user agent) or "". */
export function desktopPlatform(win: Window = window): string {
  const platform = (win as unknown as { __VY_PLATFORM__?: unknown }).__VY_PLATFORM__;
  if (typeof platform === 'string' && platform !== '') return platform;
  return win.navigator.userAgent.includes('Mac') ? 'macos' : '';
}

/**
 * In the desktop: the window title reads "VYAgent" whatever the language, and the root element carries
 * the desktop classes the style sheet keys the layout to. The language provider sets a localised title
 * whenever the language changes, so the title is held where it belongs.
 */
export function applyDesktopFrame(doc: Document = document, win: Window = window): void {
  const root = doc.documentElement;
  root.classList.add('is-desktop');
  const platform = desktopPlatform(win);
  root.classList.toggle('is-macos', platform === 'macos');
  root.classList.toggle('is-windows', platform === 'windows');
  doc.title = DESKTOP_TITLE;
  const hold = () => {
    if (doc.title !== DESKTOP_TITLE) doc.title = DESKTOP_TITLE;
  };
  new MutationObserver(hold).observe(doc.head, { childList: true, subtree: true, characterData: true });
}
