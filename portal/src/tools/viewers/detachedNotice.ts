// A notice that outlives the component that raised it: used when a closed viewer's last write failed and
// no host said where such news goes. It sits at the bottom right until clicked or for 12 seconds.

const NOTICE_MS = 12_000;

export function showDetachedNotice(title: string, body: string): void {
  if (typeof document === 'undefined') return;
  const box = document.createElement('div');
  box.className = 'fv-detached-notice';
  box.setAttribute('role', 'alert');
  const head = document.createElement('div');
  head.className = 'fv-detached-title';
  head.textContent = title;
  const text = document.createElement('div');
  text.className = 'fv-detached-body';
  text.textContent = body;
  box.append(head, text);
  const remove = () => box.remove();
  box.addEventListener('click', remove);
  setTimeout(remove, NOTICE_MS);
  document.body.appendChild(box);
}
