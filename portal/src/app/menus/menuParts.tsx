// The pieces menus are made of: items, check items, the theme, attention and language switches.

import { useState, type ReactNode } from 'react';
import { LANGUAGE_OPTIONS, useI18n } from '../../i18n';
import { isAttentionMuted, setAttentionMuted } from '../../context/notify/attention';
import { useTheme } from '../../context/theme';
import { cx } from '../../ui/widgets/cx';
import { Icon } from '../../ui/widgets/Icon';

/** A count for a badge: "99+" above 99. */
export const badgeText = (n: number): string => (n > 99 ? '99+' : String(n));

export interface MenuItemProps {
  icon?: string;
  label: ReactNode;
  badge?: number;
  danger?: boolean;
  /** Present for check and radio items: whether it is ticked. */
  checked?: boolean;
  role?: 'menuitem' | 'menuitemcheckbox' | 'menuitemradio';
  onSelect: () => void;
}

export function MenuItem({ icon, label, badge, danger, checked, role = 'menuitem', onSelect }: MenuItemProps) {
  return (
    <button
      type="button"
      role={role}
      aria-checked={role === 'menuitem' ? undefined : !!checked}
      className={cx('menu-item', danger && 'menu-item-danger', checked && 'is-on')}
      onClick={onSelect}
    >
      {icon ? <Icon name={icon} size={16} className="menu-item-icon" /> : <span className="menu-item-icon" />}
      <span className="menu-item-label">{label}</span>
      {badge !== undefined && badge > 0 && <span className="menu-badge">{badgeText(badge)}</span>}
      {role !== 'menuitem' && checked && <Icon name="check" size={14} className="menu-item-check" />}
    </button>
  );
}

export const MenuSeparator = () => <div className="menu-sep" role="separator" />;

export function MenuGroupTitle({ children }: { children: ReactNode }) {
  return <div className="menu-group-title">{children}</div>;
}

/** Offers the other theme: "sun" and light mode while dark, "moon" and dark mode while light. */
export function ThemeSwitch({ onDone }: { onDone: () => void }) {
  const { t } = useI18n();
  const { theme, toggle } = useTheme();
  const dark = theme === 'dark';
  return (
    <MenuItem
      icon={dark ? 'sun' : 'moon'}
      label={t(dark ? 'common.themeLight' : 'common.themeDark')}
      onSelect={() => {
        toggle();
        onDone();
      }}
    />
  );
}

/** Ticked while attention alerts are on. */
export function AttentionSwitch({ onDone }: { onDone: () => void }) {
  const { t } = useI18n();
  const [muted, setMuted] = useState(isAttentionMuted);
  return (
    <MenuItem
      role="menuitemcheckbox"
      icon="bell"
      label={t('common.attention')}
      checked={!muted}
      onSelect={() => {
        setAttentionMuted(!muted);
        setMuted(!muted);
        onDone();
      }}
    />
  );
}

export function LanguageList({ onDone }: { onDone: () => void }) {
  const { t, lang, setLang } = useI18n();
  return (
    <div role="group" aria-label={t('common.language')}>
      <MenuGroupTitle>{t('common.language')}</MenuGroupTitle>
      {LANGUAGE_OPTIONS.map((option) => (
        <MenuItem
          key={option.value}
          role="menuitemradio"
          label={option.label}
          checked={option.value === lang}
          onSelect={() => {
            setLang(option.value);
            onDone();
          }}
        />
      ))}
    </div>
  );
}
