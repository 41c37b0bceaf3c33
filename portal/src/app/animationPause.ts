// A hidden page keeps no animation running: the class "cq-anim-paused" on the root element pauses every
// animation in the style sheet.

const PAUSED = 'cq-anim-paused';
let installed = false;

export function pauseAnimationsWhenHidden(doc: Document = document, win: Window = window): void {
  if (installed) return;
  installed = true;
  const root = doc.documentElement;
  const set = (paused: boolean) => root.classList.toggle(PAUSED, paused);
  set(doc.hidden);
  doc.addEventListener('visibilitychange', () => set(doc.hidden));
  win.addEventListener('blur', () => {
    if (doc.hidden) set(true);
  });
  win.addEventListener('focus', () => set(doc.hidden));
}
