// The strip of open tabs: status dot, icon, title and a close button per tab.

import { useEffect, useState } from 'react';
import { Icon } from '../../app/widgets/Icon';
import { tabsToClose, type CloseScope } from './tabs';

const MENU_WIDTH = 168;
const MENU_HEIGHT = 156;

export interface StripTab {
  id: string;
  title: string;
  icon: string;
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
}

export function ConsoleTabs({ tabs, activeId, closeLabel, onSelect, onClose, onCloseMany, menuLabels }: ConsoleTabsProps) {
  const [menu, setMenu] = useState<{ id: string; x: number; y: number } | null>(null);
  useEffect(() => {
    if (!menu) return;
    const hide = () => setMenu(null);
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && hide();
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
  return (
    <div className="cq-tabs" role="tablist">
      {tabs.map((tab) => {
        const active = tab.id === activeId;
        return (
          <div key={tab.id} className={'cq-tab' + (active ? ' cq-tab-active' : '')} data-tab-id={tab.id} role="tab" aria-selected={active} title={tab.title} onClick={() => onSelect(tab.id)}
            onContextMenu={(e) => {
              if (!menuLabels) return;
              e.preventDefault();
              // Kept inside the window, moved left and up when the pointer is near its edges.
              setMenu({ id: tab.id, x: Math.min(e.clientX, window.innerWidth - MENU_WIDTH), y: Math.min(e.clientY, window.innerHeight - MENU_HEIGHT) });
            }}
          >
            <span className={'cq-tab-dot' + (tab.attention ? ' cq-tab-attention' : '')} data-status={tab.status ?? ''} />
            <Icon name={tab.icon} size={14} />
            <span className="cq-tab-title">{tab.title}</span>
            <button
              type="button"
              className="cq-tab-close"
              aria-label={closeLabel}
              title={closeLabel}
              onClick={(e) => {
                e.stopPropagation();
                onClose(tab.id);
              }}
            >
              ×
            </button>
          </div>
        );
      })}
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
