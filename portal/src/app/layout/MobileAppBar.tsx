// The top bar on narrow screens: back, the page's title and a menu with the page's sections, the frame's
// own sections and the account menu.

import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useI18n } from '../../i18n';
import { AccountMenu } from '../menus/AccountMenu';
import { HelpDialog } from '../lazyDialogs';
import { badgeText } from '../menus/menuParts';
import { useMenuKeyboard } from '../menus/useMenuKeyboard';
import { useRoute } from '../../context/router';
import { cx } from '../../ui/widgets/cx';
import { Icon } from '../../ui/widgets/Icon';
import { StatusDot } from '../../ui/widgets/StatusDot';
import { useAppBar, type AppBarItem, type AppBarSection } from '../../context/layout/AppBarProvider';
import { dragRegion } from './dragRegion';
import type { SessionCounts } from './sessionCounts';

export interface MobileAppBarProps {
  sections: readonly AppBarSection[];
  home: boolean;
  counts: SessionCounts;
  local: boolean;
  onOpenCloud?: () => void;
}

function MenuEntry({ item, onPick }: { item: AppBarItem; onPick: (item: AppBarItem) => void }) {
  const onKey = (e: KeyboardEvent) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onPick(item);
    }
  };
  return (
    <div
      role="menuitem"
      tabIndex={0}
      className={cx('menu-item', 'appbar-item', item.active && 'is-active', item.danger && 'menu-item-danger')}
      data-item-id={item.id}
      onClick={() => onPick(item)}
      onKeyDown={onKey}
    >
      {item.icon ? <Icon name={item.icon} size={16} className="menu-item-icon" /> : <span className="menu-item-icon" />}
      <span className="menu-item-label">{item.label}</span>
      <StatusDot status={item.status ?? (item.running ? 'running' : undefined)} attention={item.attention} />
      {item.badge !== undefined && item.badge > 0 && <span className="menu-badge">{badgeText(item.badge)}</span>}
      {item.active && <span className="appbar-item-dot" aria-hidden="true" />}
      {item.onClose && (
        <button
          type="button"
          className="appbar-item-close"
          aria-label={item.label}
          onClick={(e) => {
            e.stopPropagation();
            item.onClose!();
          }}
        >
          <Icon name="close" size={14} />
        </button>
      )}
    </div>
  );
}

export function MobileAppBar({ sections, home, counts, local, onOpenCloud }: MobileAppBarProps) {
  const { t } = useI18n();
  const { config } = useAppBar();
  const route = useRoute();
  const [open, setOpen] = useState(false);
  const [help, setHelp] = useState(false);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const close = () => setOpen(false);
  useMenuKeyboard({ open, menuRef, triggerRef, onClose: close });
  // A new page (or a new title of the same page) closes the menu.
  useEffect(close, [config?.title, route]);

  const busy = counts.running > 0 || counts.waiting > 0;
  const title =
    home && busy
      ? [
          t('nav.console'),
          counts.running > 0 ? t('nav.runningCount', { n: counts.running }) : '',
          counts.waiting > 0 ? t('nav.waitingCount', { n: counts.waiting }) : '',
        ]
          .filter(Boolean)
          .join(' · ')
      : config?.title || 'VYAgent';
  const allSections = [...(config?.sections ?? []), ...sections];
  const pick = (item: AppBarItem) => {
    close();
    item.onSelect?.();
  };

  return (
    <header className="appbar" {...dragRegion()}>
      {config?.back ? (
        <button type="button" className="icon-btn appbar-back" aria-label={t('common.back')} onClick={config.back}>
          <Icon name="chevronRight" size={20} />
        </button>
      ) : (
        <span className="appbar-spacer" />
      )}
      <div className="appbar-titles" {...dragRegion()}>
        <div className="appbar-title">{title}</div>
        {config?.subtitle && <div className="appbar-subtitle">{config.subtitle}</div>}
      </div>
      <button
        ref={triggerRef}
        type="button"
        className="icon-btn appbar-menu-btn"
        aria-label={t('common.menu')}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <Icon name="menu" size={20} />
      </button>
      {open && (
        <div ref={menuRef} className="menu appbar-menu" role="menu" aria-label={t('common.menu')}>
          {allSections.map((section, i) => (
            <div key={i} className="appbar-section" role="group" aria-label={section.title}>
              {section.title && <div className="menu-group-title">{section.title}</div>}
              {section.items.map((item) => (
                <MenuEntry key={item.id} item={item} onPick={pick} />
              ))}
              {section.extra}
            </div>
          ))}
          <AccountMenu inline guest={local} onOpenCloud={onOpenCloud} onDone={close} onHelp={() => setHelp(true)} />
        </div>
      )}
      {help && <HelpDialog onClose={() => setHelp(false)} />}
    </header>
  );
}
