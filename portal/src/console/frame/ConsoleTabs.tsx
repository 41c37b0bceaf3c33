// The strip of open tabs: status dot, icon, title and a close button per tab; the tabs that do not fit
// are listed in a "more" menu at the strip's right end.

import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Icon } from '../../ui/widgets/Icon';
import { DropdownMenu } from '../../ui/markdown/DropdownMenu';
import { tabsToClose, type CloseScope } from './tabs';

const MENU_WIDTH = 168;
const MENU_HEIGHT = 156;
/** Room kept at the strip's right end for the "more" button. */
const MORE_WIDTH = 36;

/**
 * How many tabs show, from the right edges of all tabs and of the strip: all when the last one fits,
 * else those that end before the "more" button (at least one).
 */
export function fittingTabCount(tabRights: readonly number[], stripRight: number): number {
  const n = tabRights.length;
  if (n === 0 || tabRights[n - 1] <= stripRight) return n;
  const limit = stripRight - MORE_WIDTH;
  let count = 0;
  while (count < n && tabRights[count] <= limit) count++;
  return Math.max(1, count);
}

export interface StripTab {
  id: string;
  title: string;
  icon: string;
  /** The file type's colour of a file tab's icon. */
  iconColor?: string;
  status?: string;
  attention?: boolean;
}

export interface ConsoleTabsProps {
  tabs: readonly StripTab[];
  activeId: string | null;
  closeLabel: string;
  onSelect: (id: string) => void;
  onClose: (id: string) => void;
  /** Closes several tabs at once (the menu's close right / others / all). */
  onCloseMany?: (ids: ReadonlySet<string>) => void;
  menuLabels?: Record<CloseScope, string>;
  /** Title of the button listing the tabs that do not fit. */
  moreLabel?: string;
  /** Fills the console with the tab (its button shows on the active tab; a double click does the same). */
  onMaximize?: (id: string) => void;
  maximizeLabel?: string;
}

export function ConsoleTabs({ tabs, activeId, closeLabel, onSelect, onClose, onCloseMany, menuLabels, moreLabel, onMaximize, maximizeLabel }: ConsoleTabsProps) {
  // Overflowing tabs stay in the layout (invisible, clipped by the strip) so that every tab can be
  // measured again after any change; only the count that fits is kept.
  const stripRef = useRef<HTMLDivElement>(null);
  const [shown, setShown] = useState(tabs.length);
  const [, remeasure] = useState(0);
  useLayoutEffect(() => {
    const strip = stripRef.current;
    if (!strip) return;
    const rights = Array.from(strip.querySelectorAll<HTMLElement>(':scope > .cq-tab')).map((el) => el.getBoundingClientRect().right);
    const next = fittingTabCount(rights, strip.getBoundingClientRect().right);
    if (next !== shown) setShown(next);
  });
  useEffect(() => {
    const strip = stripRef.current;
    if (!strip || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => remeasure((n) => n + 1));
    observer.observe(strip);
    return () => observer.disconnect();
  }, []);
  const hiddenTabs = tabs.slice(shown);
  const [menu, setMenu] = useState<{ id: string; x: number; y: number } | null>(null);
  useEffect(() => {
    if (!menu) return;
    const hide = () => setMenu(null);
    const onKey = (e: globalThis.KeyboardEvent) => e.key === 'Escape' && hide();
    const onPress = (e: PointerEvent) => !(e.target as Element | null)?.closest?.('.cq-tab-menu') && hide();
    document.addEventListener('pointerdown', onPress, true);
    document.addEventListener('scroll', hide, true);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('pointerdown', onPress, true);
      document.removeEventListener('scroll', hide, true);
      document.removeEventListener('keydown', onKey);
    };
  }, [menu]);
  const run = (scope: CloseScope) => {
    if (!menu) return;
    const ids = tabsToClose(tabs, menu.id, scope);
    setMenu(null);
    if (scope === 'one' || !onCloseMany) ids.forEach((id) => onClose(id));
    else if (ids.size > 0) onCloseMany(ids);
  };
  const scopes: CloseScope[] = ['one', 'right', 'others', 'all'];
  // The strip is one Tab stop (the active tab): arrows, Home and End choose another tab and take the focus
  // there, Delete closes the focused tab. The tab's own close and maximise buttons are for the pointer only,
  // so no control sits inside another.
  const focusTab = (id: string | undefined) => {
    if (id === undefined) return;
    requestAnimationFrame(() => Array.from(stripRef.current?.querySelectorAll<HTMLElement>('.cq-tab') ?? []).find((el) => el.dataset.tabId === id)?.focus());
  };
  const onTabKey = (e: KeyboardEvent<HTMLDivElement>, index: number) => {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    const last = Math.max(0, shown - 1);
    const to = { ArrowRight: Math.min(last, index + 1), ArrowLeft: Math.max(0, index - 1), Home: 0, End: last }[e.key];
    if (to !== undefined) {
      e.preventDefault();
      onSelect(tabs[to]!.id);
      focusTab(tabs[to]!.id);
    } else if (e.key === 'Delete') {
      e.preventDefault();
      const next = tabs[index + 1] ?? tabs[index - 1];
      onClose(tabs[index]!.id);
      focusTab(next?.id);
    } else if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onSelect(tabs[index]!.id);
    }
  };
  return (
    <div ref={stripRef} className="cq-tabs" role="tablist">
      {tabs.map((tab, index) => {
        const active = tab.id === activeId;
        const overflow = index >= shown;
        return (
          <div key={tab.id} className={'cq-tab' + (active ? ' cq-tab-active' : '') + (overflow ? ' cq-tab-overflow' : '')} data-tab-id={tab.id} role="tab" aria-selected={active} aria-hidden={overflow || undefined} title={tab.title} onClick={() => onSelect(tab.id)}
            tabIndex={active && !overflow ? 0 : -1}
            aria-keyshortcuts="Delete"
            onKeyDown={(e) => onTabKey(e, index)}
            onDoubleClick={onMaximize ? () => onMaximize(tab.id) : undefined}
            onContextMenu={(e) => {
              if (!menuLabels) return;
              e.preventDefault();
              // Kept inside the window, moved left and up when the pointer is near its edges.
              setMenu({ id: tab.id, x: Math.min(e.clientX, window.innerWidth - MENU_WIDTH), y: Math.min(e.clientY, window.innerHeight - MENU_HEIGHT) });
            }}
          >
            <span className={'cq-tab-dot' + (tab.attention ? ' cq-tab-attention' : '')} data-status={tab.status ?? ''} />
            <Icon name={tab.icon} size={14} style={tab.iconColor ? { color: tab.iconColor } : undefined} data-icon={tab.icon} />
            <span className="cq-tab-title">{tab.title}</span>
            {onMaximize && active && (
              <span
                className="cq-tab-max"
                aria-hidden="true"
                title={maximizeLabel}
                onClick={(e) => {
                  e.stopPropagation();
                  onMaximize(tab.id);
                }}
              >
                <Icon name="expand" size={12} />
              </span>
            )}
            <span
              className="cq-tab-close"
              aria-hidden="true"
              title={closeLabel}
              onClick={(e) => {
                e.stopPropagation();
                onClose(tab.id);
              }}
            >
              ×
            </span>
          </div>
        );
      })}
      {hiddenTabs.length > 0 && (
        <span className="cq-tabs-more">
          <DropdownMenu
            title={moreLabel}
            items={hiddenTabs.map((tab) => ({ label: tab.title, icon: tab.icon || 'chevronRight', active: tab.id === activeId, onClick: () => onSelect(tab.id) }))}
          />
        </span>
      )}
      {menu && menuLabels && (
        <ul className="cq-tab-menu" role="menu" style={{ position: 'fixed', left: Math.max(0, menu.x), top: Math.max(0, menu.y) }}>
          {scopes.map((scope) => (
            <li key={scope} role="menuitem" tabIndex={-1} data-scope={scope} onClick={() => run(scope)}>
              {menuLabels[scope]}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
