// The strip of open tabs: status dot, icon, title and a close button per tab.

import { Icon } from '../../app/widgets/Icon';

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
}

export function ConsoleTabs({ tabs, activeId, closeLabel, onSelect, onClose }: ConsoleTabsProps) {
  return (
    <div className="cq-tabs" role="tablist">
      {tabs.map((tab) => {
        const active = tab.id === activeId;
        return (
          <div key={tab.id} className={'cq-tab' + (active ? ' cq-tab-active' : '')} data-tab-id={tab.id} role="tab" aria-selected={active} title={tab.title} onClick={() => onSelect(tab.id)}>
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
    </div>
  );
}
