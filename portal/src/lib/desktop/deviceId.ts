// A persistent id for this browser profile, sent as the client id when the Hub is asked for a
// verification code (so that its rate limits apply per device).

export const DEVICE_ID_KEY = 'vyagent.deviceId';

const VALID = /^[A-Za-z0-9_-]{8,64}$/;

function randomBytes(n: number): Uint8Array {
  const bytes = new Uint8Array(n);
  const crypto = globalThis.crypto;
  if (crypto && typeof crypto.getRandomValues === 'function') crypto.getRandomValues(bytes);
  else for (let i = 0; i < n; i++) bytes[i] = Math.floor(Math.random() * 256);
  return bytes;
}

/** The stored id, else a new one of 32 hex characters; "" when storage cannot be used. */
export function getDeviceId(): string {
  try {
    const stored = localStorage.getItem(DEVICE_ID_KEY);
    if (stored !== null && VALID.test(stored)) return stored;
    const id = Array.from(randomBytes(16), (b) => b.toString(16).padStart(2, '0')).join('');
    localStorage.setItem(DEVICE_ID_KEY, id);
    return id;
  } catch {
    return '';
  }
}
