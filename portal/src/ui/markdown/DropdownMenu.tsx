import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { cx } from '../widgets/cx';
import { Icon } from '../widgets/Icon';
import { boxOf, placeMenu, viewport, type ListPlacement } from '../widgets/placement';
import { Tooltip } from '../widgets/Tooltip';
import { nextMenuIndex, type MenuKey } from './menuKeys';

export interface DropdownItem {
  label: string;
  icon?: string;
  onClick: () => void;
  disabled?: boolean;
  danger?: boolean;
  active?: boolean;
}

export interface DropdownMenuProps {
  items: readonly DropdownItem[];
  title?: string;
  icon?: string;
  align?: 'left' | 'right';
  triggerClassName?: string;
  triggerLabel?: string;
  /** Told when the list opens and closes (a host may check what its items can do only while it is open). */
  onOpenChange?: (open: boolean) => void;
}

const UNMEASURED = { width: 180, height: 220 };
const MENU_KEYS = new Set<string>(['ArrowDown', 'ArrowUp', 'Home', 'End']);

/** A button that opens a list of actions in a layer over the page. */
export function DropdownMenu({ items, title, icon = 'more', align = 'right', triggerClassName, triggerLabel, onOpenChange }: DropdownMenuProps) {
  const [open, setOpen] = useState(false);
  const openChange = useRef(onOpenChange);
  openChange.current = onOpenChange;
  useEffect(() => openChange.current?.(open), [open]);
  const [place, setPlace] = useState<ListPlacement | null>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const size = useRef(UNMEASURED);

  const close = useCallback((refocus: boolean) => {
    setOpen(false);
    if (refocus) triggerRef.current?.focus();
  }, []);

  const reposition = useCallback(() => {
    const trigger = triggerRef.current;
    if (!trigger) return;
    const menu = menuRef.current;
    if (menu && menu.offsetWidth > 0) size.current = { width: menu.offsetWidth, height: menu.scrollHeight };
    setPlace(placeMenu(boxOf(trigger), size.current, viewport(), align));
  }, [align]);

  useLayoutEffect(() => {
    if (!open) return;
    reposition();
    // Measured now that it is in the page: place it again with its real size.
    reposition();
    window.addEventListener('resize', reposition);
    window.addEventListener('scroll', reposition, true);
    return () => {
      window.removeEventListener('resize', reposition);
      window.removeEventListener('scroll', reposition, true);
    };
  }, [open, items.length, reposition]);

  useEffect(() => {
    if (!open) return;
    const first = nextMenuIndex('Home', -1, items.map((i) => !!i.disabled));
    menuItems(menuRef.current)[first]?.focus();
    const onDown = (e: PointerEvent) => {
      const target = e.target as Node;
      if (!menuRef.current?.contains(target) && !triggerRef.current?.contains(target)) close(false);
    };
    document.addEventListener('pointerdown', onDown);
    return () => document.removeEventListener('pointerdown', onDown);
    // Items are left out on purpose: focus goes to the first item when the menu opens, not on every change.
  }, [open, close]);

  const onMenuKey = (e: KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      close(true);
      return;
    }
    if (e.key === 'Tab') {
      close(false);
      return;
    }
    if (!MENU_KEYS.has(e.key)) return;
    e.preventDefault();
    const buttons = menuItems(menuRef.current);
    const current = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const next = nextMenuIndex(e.key as MenuKey, current, items.map((i) => !!i.disabled));
    buttons[next]?.focus();
  };

  const onTriggerKey = (e: KeyboardEvent) => {
    if (!open && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
      e.preventDefault();
      setOpen(true);
    }
  };

  const choose = (item: DropdownItem) => {
    if (item.disabled) return;
    close(true);
    item.onClick();
  };

  const trigger = (
    <button
      ref={triggerRef}
      type="button"
      className={cx('cq-dropdown-trigger', open && 'cq-open', triggerClassName)}
      aria-label={title ?? triggerLabel}
      aria-haspopup="menu"
      aria-expanded={open}
      onClick={() => (open ? close(false) : setOpen(true))}
      onKeyDown={onTriggerKey}
    >
      <Icon name={icon} size={triggerLabel ? 14 : 16} />
      {triggerLabel && <span className="cq-dropdown-label">{triggerLabel}</span>}
    </button>
  );

  return (
    <>
      {title ? (
        <Tooltip content={title} disabled={open}>
          {trigger}
        </Tooltip>
      ) : (
        trigger
      )}
      {open &&
        createPortal(
          <div
            ref={menuRef}
            role="menu"
            aria-label={title}
            className={cx('cq-dropdown-menu', place?.up && 'cq-dropdown-up')}
            style={
              place
                ? { left: place.left, maxHeight: place.maxHeight, ...(place.up ? { bottom: place.offset } : { top: place.offset }) }
                : { visibility: 'hidden' }
            }
            onKeyDown={onMenuKey}
          >
            {items.map((item, i) => (
              <button
                key={i}
                type="button"
                role="menuitem"
                tabIndex={-1}
                disabled={item.disabled}
                className={cx('cq-dropdown-item', item.danger && 'cq-danger', item.active && 'cq-active')}
                onClick={() => choose(item)}
              >
                {item.icon ? <Icon name={item.icon} size={14} /> : <span className="cq-dropdown-noicon" />}
                <span>{item.label}</span>
              </button>
            ))}
          </div>,
          document.body,
        )}
    </>
  );
}

/** The item buttons, disabled ones included, so that indices match `items`. */
function menuItems(menu: HTMLElement | null): HTMLButtonElement[] {
  return menu ? Array.from(menu.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')) : [];
}
