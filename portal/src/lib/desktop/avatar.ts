// The user's avatar picture, kept in this browser so that every window shows it at once.

import { useEffect, useState } from 'react';

export const AVATAR_KEY = 'vyagent.portal.avatar';
export const AVATAR_EVENT = 'vyagent:avatar-changed';

function readAvatar(): string | null {
  try {
    const value = localStorage.getItem(AVATAR_KEY);
    return value && value.startsWith('data:image/') ? value : null;
  } catch {
    return null;
  }
}

export function setAvatar(dataUrl: string | null): void {
  try {
    if (dataUrl) localStorage.setItem(AVATAR_KEY, dataUrl);
    else localStorage.removeItem(AVATAR_KEY);
  } catch {
    // The picture is a nicety: a full or denied storage just keeps the old one.
  }
  try {
    window.dispatchEvent(new Event(AVATAR_EVENT));
  } catch {
    // as above
  }
}

export function useAvatar(): string | null {
  const [avatar, setState] = useState<string | null>(readAvatar);
  useEffect(() => {
    const reread = () => setState(readAvatar());
    const onStorage = (e: StorageEvent) => {
      if (e.key === AVATAR_KEY || e.key === null) reread();
    };
    reread();
    window.addEventListener(AVATAR_EVENT, reread);
    window.addEventListener('storage', onStorage);
    return () => {
      window.removeEventListener(AVATAR_EVENT, reread);
      window.removeEventListener('storage', onStorage);
    };
  }, []);
  return avatar;
}
