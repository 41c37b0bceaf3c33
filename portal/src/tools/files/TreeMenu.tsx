// The tree's context menu: a fixed pop-up at the pointer that stays inside the window, takes the focus,
// and closes on a press or context menu outside it, Escape, a window resize or any scroll.

import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Icon } from '../../ui/widgets';
import { menuPosition } from './treeModel';

export interface TreeMenuItem {
  id: string;
  label: string;
  icon: string;
  onClick: () => void;
  disabled?: boolean;
  danger?: boolean;
}

const ASSUMED = { width: 190, height: 200 };

export function TreeMenu(props: { x: number; y: number; items: readonly TreeMenuItem[]; onClose: () => void }) {
  const { x, y, items, onClose } = props;
  const ref = useRef<HTMLDivElement>(null);
  const view = () => ({ width: window.innerWidth, height: window.innerHeight });
  const [place, setPlace] = useState(() => menuPosition(x, y, ASSUMED.width, ASSUMED.height, view()));
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  // Closing hands the focus back to where the menu was opened from (the tree, for a keyboard user), unless
  // it has moved on; a dialog the chosen item opens then returns it there too.
  useLayoutEffect(() => {
    const opener = document.activeElement instanceof HTMLElement && !ref.current?.contains(document.activeElement) ? document.activeElement : null;
    const box = ref.current;
    return () => {
      const now = document.activeElement;
      if (opener?.isConnected && (now === null || now === document.body || box?.contains(now))) opener.focus();
    };
  }, []);

  useLayoutEffect(() => {
    const box = ref.current;
    if (!box) return;
    setPlace(menuPosition(x, y, box.offsetWidth || ASSUMED.width, box.offsetHeight || ASSUMED.height, view()));
    box.focus();
  }, [x, y]);

  useEffect(() => {
    const outside = (e: Event) => {
      if (!ref.current?.contains(e.target as Node)) closeRef.current();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        closeRef.current();
      }
    };
    const close = () => closeRef.current();
    document.addEventListener('mousedown', outside, true);
    document.addEventListener('contextmenu', outside, true);
    document.addEventListener('keydown', key, true);
    window.addEventListener('resize', close);
    window.addEventListener('scroll', close, true);
    return () => {
      document.removeEventListener('mousedown', outside, true);
      document.removeEventListener('contextmenu', outside, true);
      document.removeEventListener('keydown', key, true);
      window.removeEventListener('resize', close);
      window.removeEventListener('scroll', close, true);
    };
  }, []);

  return createPortal(
    <div
      ref={ref}
      className="ft-menu"
      role="menu"
      tabIndex={-1}
      style={{ left: place.left, top: place.top }}
      onContextMenu={(e) => e.preventDefault()}
      onKeyDown={(e) => {
        // The arrows walk the items that can be chosen, round the ends.
        if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
        e.preventDefault();
        const items = Array.from(ref.current?.querySelectorAll<HTMLButtonElement>('.ft-menu-item:not(:disabled)') ?? []);
        if (items.length === 0) return;
        const at = items.indexOf(document.activeElement as HTMLButtonElement);
        const next = e.key === 'ArrowDown' ? (at + 1) % items.length : (at <= 0 ? items.length : at) - 1;
        items[next]!.focus();
      }}
    >
      {items.map((item) => (
        <button
          key={item.id}
          type="button"
          role="menuitem"
          className={'ft-menu-item' + (item.danger ? ' ft-danger' : '')}
          data-action={item.id}
          disabled={item.disabled}
          onClick={() => {
            onClose();
            item.onClick();
          }}
        >
          <Icon name={item.icon} size={14} />
          <span>{item.label}</span>
        </button>
      ))}
    </div>,
    document.body,
  );
}
