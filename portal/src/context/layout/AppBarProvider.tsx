// The mobile app bar's configuration: the current page publishes its title, back action and menu
// sections; the frame shows them on narrow screens.

import { createContext, useContext, useEffect, useMemo, useRef, useState, type Dispatch, type ReactNode, type SetStateAction } from 'react';
import { navigate } from '../router';

export interface AppBarItem {
  id: string;
  label: string;
  icon?: string;
  active?: boolean;
  /** Shown when above 0; "99+" above 99. */
  badge?: number;
  status?: string;
  running?: boolean;
  attention?: boolean;
  danger?: boolean;
  onSelect?: () => void;
  onClose?: () => void;
}

export interface AppBarSection {
  title?: string;
  items: AppBarItem[];
  extra?: ReactNode;
}

export interface AppBarConfig {
  title: string;
  subtitle?: string;
  back?: () => void;
  sections: AppBarSection[];
}

export interface AppBarValue {
  config: AppBarConfig | null;
  setConfig: Dispatch<SetStateAction<AppBarConfig | null>>;
}

const AppBarContext = createContext<AppBarValue | null>(null);
// Outside the provider a page publishes into nothing: its chrome is decoration, never required.
const DETACHED: AppBarValue = { config: null, setConfig: () => {} };

export function AppBarProvider({ children }: { children?: ReactNode }) {
  const [config, setConfig] = useState<AppBarConfig | null>(null);
  const value = useMemo(() => ({ config, setConfig }), [config]);
  return <AppBarContext.Provider value={value}>{children}</AppBarContext.Provider>;
}

export function useAppBar(): AppBarValue {
  return useContext(AppBarContext) ?? DETACHED;
}

/** Publishes `config` while the caller is mounted; a change or unmount withdraws it. */
export function useAppBarConfig(config: AppBarConfig | null): void {
  const { setConfig } = useAppBar();
  useEffect(() => {
    if (!config) return;
    setConfig(config);
    // Only withdraw our own: a page mounted meanwhile may already have published its bar.
    return () => setConfig((current) => (current === config ? null : current));
  }, [config, setConfig]);
}

export interface SimpleAppBarOptions {
  subtitle?: string;
  items?: AppBarItem[];
  withBack?: boolean;
  enabled?: boolean;
}

/** What decides whether the items need a new bar: everything shown, nothing of the callbacks. */
export function appBarItemsSignature(items: readonly AppBarItem[] | undefined): string {
  if (!items) return '';
  return items
    .map((i) => [i.id, i.label, i.icon, i.active, i.badge, i.status, i.running, i.attention, i.danger].map((v) => String(v ?? '')).join('\u0001'))
    .join('\u0002');
}

/** A bar with a title, an optional subtitle, a back action to the workspace and one section of items. */
export function useSimpleAppBar(title: string, options: SimpleAppBarOptions = {}): void {
  const { subtitle, items, withBack = true, enabled = true } = options;
  const itemsRef = useRef(items);
  itemsRef.current = items;
  const signature = appBarItemsSignature(items);
  const config = useMemo<AppBarConfig | null>(() => {
    if (!enabled) return null;
    const current = itemsRef.current;
    return {
      title,
      subtitle,
      back: withBack ? () => navigate('/workspace') : undefined,
      sections: current && current.length > 0 ? [{ items: current }] : [],
    };
    // The items' callbacks are taken as they are when the signature changes.
  }, [enabled, title, subtitle, withBack, signature]);
  useAppBarConfig(config);
}
