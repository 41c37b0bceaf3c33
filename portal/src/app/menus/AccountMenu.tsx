// The signed-in user's menu behind the avatar; inline (without trigger) inside the mobile app bar's menu.

import { useEffect, useRef, useState } from 'react';
import { useI18n } from '../../i18n';
import { useAvatar } from '../../lib/desktop';
import { useAuth } from '../../context/auth/authContext';
import { openDebugTools, useDebugEnabled } from '../debug/debugFlag';
import { useNotify } from '../../context/notify/NotifyProvider';
import { navigate, useRoute } from '../../context/router';
import { DesktopMenu } from './DesktopMenu';
import { HelpDialog } from '../lazyDialogs';
import { AttentionSwitch, badgeText, LanguageList, MenuItem, MenuSeparator, ThemeSwitch } from './menuParts';
import { useMenuKeyboard } from './useMenuKeyboard';

export interface AccountMenuProps {
  onOpenCloud?: () => void;
  inline?: boolean;
  /** Signed out: preferences only, no account pages and no sign-out. */
  guest?: boolean;
  /** Inline: an item was chosen, so the host closes the menu around it. */
  onDone?: () => void;
  /**
   * Inline: shows the help. The host keeps the dialog outside its menu, or the first click inside the
   * dialog (outside the menu) would close the menu and the dialog with it.
   */
  onHelp?: () => void;
}

export function AccountMenu({ onOpenCloud, inline = false, guest = false, onDone, onHelp }: AccountMenuProps) {
  const { t } = useI18n();
  const { user, logout } = useAuth();
  const { unread } = useNotify();
  const debug = useDebugEnabled();
  const route = useRoute();
  const storedAvatar = useAvatar();
  const [open, setOpen] = useState(false);
  const [help, setHelp] = useState(false);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);

  useEffect(() => setOpen(false), [route]);
  useMenuKeyboard({ open: open && !inline, menuRef, triggerRef, onClose: () => setOpen(false) });

  const done = () => {
    setOpen(false);
    if (inline) onDone?.();
  };
  const choose = (action: () => void) => () => {
    done();
    action();
  };
  const showHelp = inline && onHelp ? onHelp : () => setHelp(true);
  const go = (path: string) => choose(() => navigate(path));

  const body = (
    <>
      {!guest && (
        <>
          <MenuItem icon="bell" label={t('nav.notifications')} badge={unread} onSelect={go('/notifications')} />
          <MenuItem icon="list" label={t('nav.jobs')} onSelect={go('/jobs')} />
          <MenuItem icon="settings" label={t('nav.settings')} onSelect={go('/settings')} />
          {user?.role === 'admin' && <MenuItem icon="shield" label={t('nav.admin')} onSelect={go('/admin')} />}
        </>
      )}
      <DesktopMenu />
      <MenuItem icon="question" label={t('help.menu')} onSelect={choose(showHelp)} />
      {debug && <MenuItem icon="terminal" label={t('debug.menu')} onSelect={choose(openDebugTools)} />}
      <MenuSeparator />
      {guest && <ThemeSwitch onDone={done} />}
      <AttentionSwitch onDone={done} />
      {guest && <LanguageList onDone={done} />}
      {onOpenCloud && <MenuItem icon="globe" label={t('cloud.linkEntry')} onSelect={choose(onOpenCloud)} />}
      {!guest && (
        <>
          <MenuSeparator />
          <MenuItem icon="logout" label={t('nav.logout')} danger onSelect={choose(logout)} />
        </>
      )}
    </>
  );
  const helpDialog = help && <HelpDialog onClose={() => setHelp(false)} />;

  if (inline) {
    return (
      <div className="account-inline">
        {body}
        {helpDialog}
      </div>
    );
  }

  const label = user?.nickname || user?.email || user?.phone || '';
  const picture = user?.avatar || storedAvatar;
  return (
    <div className="account-menu">
      <button
        ref={triggerRef}
        type="button"
        className="account-trigger"
        aria-haspopup="menu"
        aria-expanded={open}
        title={label || undefined}
        onClick={() => setOpen((o) => !o)}
      >
        {picture ? (
          <img className="account-avatar" src={picture} alt="" />
        ) : (
          <span className="account-avatar account-initial" aria-hidden="true">
            {label ? label.charAt(0).toUpperCase() : 'U'}
          </span>
        )}
        {/* The full name, not the initial the button shows, is what a screen reader says. */}
        <span className="vy-sr-only">{label || t('nav.settings')}</span>
        {unread > 0 && (
          <span className="menu-badge account-badge" aria-hidden="true">
            {badgeText(unread)}
          </span>
        )}
      </button>
      {open && (
        <div ref={menuRef} className="menu menu-pop" role="menu" aria-label={label || t('nav.settings')}>
          {label && <div className="menu-head">{label}</div>}
          {body}
        </div>
      )}
      {helpDialog}
    </div>
  );
}
