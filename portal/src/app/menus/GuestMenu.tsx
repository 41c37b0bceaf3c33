// The signed-out desktop's menu: sign in, theme, alerts, help, debug tools, language and updates.

import { useEffect, useRef, useState } from 'react';
import { useI18n } from '../../i18n';
import { openDebugTools, useDebugEnabled } from '../debug/debugFlag';
import { useRoute } from '../../context/router';
import { Button } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { Tooltip } from '../../ui/widgets/Tooltip';
import { useIsMobile } from '../../ui/widgets/useIsMobile';
import { AboutUpdates } from './AboutUpdates';
import { HelpDialog } from '../lazyDialogs';
import { AttentionSwitch, LanguageList, MenuItem, MenuSeparator, ThemeSwitch } from './menuParts';
import { useMenuKeyboard } from './useMenuKeyboard';

export function GuestMenu({ onLoginCloud }: { onLoginCloud?: () => void }) {
  const { t } = useI18n();
  const mobile = useIsMobile();
  const debug = useDebugEnabled();
  const route = useRoute();
  const [open, setOpen] = useState(false);
  const [help, setHelp] = useState(false);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);

  useEffect(() => setOpen(false), [route]);
  useMenuKeyboard({ open, menuRef, triggerRef, onClose: () => setOpen(false) });
  const done = () => setOpen(false);
  const choose = (action: () => void) => () => {
    setOpen(false);
    action();
  };

  return (
    <div className="guest-menu">
      {onLoginCloud && !mobile && (
        <Tooltip content={t('nav.login')}>
          <Button size="small" variant="primary" className="guest-login" onClick={onLoginCloud}>
            <Icon name="user" size={14} />
            {t('nav.login')}
          </Button>
        </Tooltip>
      )}
      <button
        ref={triggerRef}
        type="button"
        className="icon-btn"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-label={t('nav.settings')}
        title={t('nav.settings')}
        onClick={() => setOpen((o) => !o)}
      >
        <Icon name="settings" size={18} />
      </button>
      {open && (
        <div ref={menuRef} className="menu menu-pop" role="menu" aria-label={t('nav.settings')}>
          {mobile && onLoginCloud && <MenuItem icon="user" label={t('nav.login')} onSelect={choose(onLoginCloud)} />}
          <ThemeSwitch onDone={done} />
          <AttentionSwitch onDone={done} />
          <MenuItem icon="question" label={t('help.menu')} onSelect={choose(() => setHelp(true))} />
          {debug && <MenuItem icon="terminal" label={t('debug.menu')} onSelect={choose(openDebugTools)} />}
          <MenuSeparator />
          <LanguageList onDone={done} />
          <AboutUpdates />
        </div>
      )}
      {help && <HelpDialog onClose={() => setHelp(false)} />}
    </div>
  );
}
