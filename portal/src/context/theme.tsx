// The colour theme: the user's choice when there is one, else the system's, followed live.

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

export type Theme = 'light' | 'dark';

export const THEME_KEY = 'vyagent.portal.theme';
const DARK_QUERY = '(prefers-color-scheme: dark)';

export interface ThemeValue {
  theme: Theme;
  /** The user chose the theme (it is saved); otherwise it follows the system. */
  explicit: boolean;
  setTheme: (theme: Theme) => void;
  toggle: () => void;
  followSystem: () => void;
}

const ThemeContext = createContext<ThemeValue | null>(null);

function savedTheme(): Theme | null {
  try {
    const value = localStorage.getItem(THEME_KEY);
    return value === 'dark' || value === 'light' ? value : null;
  } catch {
    return null;
  }
}

function darkQuery(): MediaQueryList | null {
  try {
    return typeof window.matchMedia === 'function' ? window.matchMedia(DARK_QUERY) : null;
  } catch {
    return null;
  }
}

const systemTheme = (): Theme => (darkQuery()?.matches ? 'dark' : 'light');

/** Paints the theme on the root element: the style sheet keys every colour to the class "dark". */
export function applyTheme(theme: Theme, root: HTMLElement = document.documentElement): void {
  root.classList.toggle('dark', theme === 'dark');
  root.style.colorScheme = theme;
}

export function ThemeProvider({ children }: { children?: ReactNode }) {
  const [theme, setThemeState] = useState<Theme>(() => savedTheme() ?? systemTheme());
  const [explicit, setExplicit] = useState(() => savedTheme() !== null);
  const current = useRef(theme);
  current.current = theme;

  useEffect(() => applyTheme(theme), [theme]);

  useEffect(() => {
    const query = darkQuery();
    if (!query) return;
    const onChange = (e: MediaQueryListEvent) => {
      if (savedTheme() === null) setThemeState(e.matches ? 'dark' : 'light');
    };
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, []);

  const setTheme = useCallback((next: Theme) => {
    setThemeState(next);
    setExplicit(true);
    try {
      localStorage.setItem(THEME_KEY, next);
    } catch {
      // Not remembered, but shown for as long as the page lives.
    }
  }, []);

  const toggle = useCallback(() => setTheme(current.current === 'dark' ? 'light' : 'dark'), [setTheme]);

  const followSystem = useCallback(() => {
    try {
      localStorage.removeItem(THEME_KEY);
    } catch {
      // as above
    }
    setExplicit(false);
    setThemeState(systemTheme());
  }, []);

  const value = useMemo(() => ({ theme, explicit, setTheme, toggle, followSystem }), [theme, explicit, setTheme, toggle, followSystem]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeValue {
  const value = useContext(ThemeContext);
  if (!value) throw new Error('useTheme 必须在 ThemeProvider 内使用');
  return value;
}
