// What the sign-in page remembers between visits: the method, the e-mail, the phone and (desktop) the Hub
// address. A blank value never clears a remembered one, so emptying a field by accident loses nothing.

export const LOGIN_PREFS_KEY = 'vyagent.portal.loginPrefs';

export interface LoginPrefs {
  method?: string;
  email?: string;
  phone?: string;
  hubUrl?: string;
}

const MEMBERS = ['method', 'email', 'phone', 'hubUrl'] as const;

export function readLoginPrefs(): LoginPrefs {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(LOGIN_PREFS_KEY) ?? 'null');
    if (!value || typeof value !== 'object' || Array.isArray(value)) return {};
    const prefs: LoginPrefs = {};
    for (const key of MEMBERS) {
      const v = (value as Record<string, unknown>)[key];
      if (typeof v === 'string') prefs[key] = v;
    }
    return prefs;
  } catch {
    return {};
  }
}

export function writeLoginPrefs(patch: LoginPrefs): void {
  try {
    const prefs = readLoginPrefs();
    for (const key of MEMBERS) {
      const v = patch[key];
      if (typeof v === 'string' && v.trim() !== '') prefs[key] = v.trim();
    }
    localStorage.setItem(LOGIN_PREFS_KEY, JSON.stringify(prefs));
  } catch {
    // Without storage the page simply starts empty next time.
  }
}
