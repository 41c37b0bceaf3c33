// Permission for attention alerts, asked once per page: the desktop asks its own notification service; a
// browser may only ask after a user gesture, so it waits for the first pointer or key press.

import { invokeSoft, isDesktopShell } from '../lib/desktop';

let requested = false;

export function requestAttentionPermission(doc: Document = document): void {
  if (requested) return;
  requested = true;
  if (isDesktopShell()) {
    void invokeSoft('attention_request_permission');
    return;
  }
  if (typeof Notification === 'undefined' || Notification.permission !== 'default') return;
  const ask = () => {
    doc.removeEventListener('pointerdown', ask, true);
    doc.removeEventListener('keydown', ask, true);
    try {
      void Promise.resolve(Notification.requestPermission()).catch(() => {});
    } catch {
      // A browser that refuses to ask simply shows no alerts.
    }
  };
  doc.addEventListener('pointerdown', ask, true);
  doc.addEventListener('keydown', ask, true);
}
