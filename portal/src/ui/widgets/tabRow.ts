// A row of tabs as one Tab stop, as every tab row of the app behaves: the selected tab takes the focus
// (the first one when none is selected, so the row is never skipped), the arrows move the selection and
// the focus together and wrap around, Home and End go to the ends.

import { useRef, type KeyboardEvent } from 'react';

/** The index a key moves a row of `count` tabs to from `index`; null for a key that moves nothing. */
export function tabIndexForKey(index: number, count: number, key: string): number | null {
  if (count === 0) return null;
  switch (key) {
    case 'ArrowRight':
      return (index + 1) % count;
    case 'ArrowLeft':
      return (index - 1 + count) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

export interface TabProps {
  role: 'tab';
  'aria-selected': boolean;
  tabIndex: number;
  ref: (el: HTMLElement | null) => void;
  onKeyDown: (e: KeyboardEvent) => void;
}

/** `tabProps(id)` goes on each tab's button; `onSelect` chooses a tab (a click calls it too). */
export function useTabRow<T extends string>(ids: readonly T[], selected: T | null | undefined, onSelect: (id: T) => void): (id: T) => TabProps {
  const buttons = useRef(new Map<T, HTMLElement>());
  const stop = selected != null && ids.includes(selected) ? selected : ids[0];
  return (id) => ({
    role: 'tab',
    'aria-selected': id === selected,
    tabIndex: id === stop ? 0 : -1,
    ref: (el) => {
      if (el) buttons.current.set(id, el);
      else buttons.current.delete(id);
    },
    onKeyDown: (e) => {
      if (e.altKey || e.ctrlKey || e.metaKey) return;
      const next = tabIndexForKey(ids.indexOf(id), ids.length, e.key);
      if (next === null) return;
      e.preventDefault();
      const to = ids[next]!;
      if (to !== selected) onSelect(to);
      buttons.current.get(to)?.focus();
    },
  });
}
