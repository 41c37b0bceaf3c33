import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useTranslate } from '../../i18n';
import { cx } from './cx';
import { Icon } from './Icon';
import { boxOf, placeSelectList, viewport, type ListPlacement } from './placement';
import { filterOptions, moveHighlight, type SelectOption } from './selectModel';

export interface SelectProps<V extends string | number = string> {
  value: V | null | undefined;
  options: ReadonlyArray<SelectOption<V> & { label: ReactNode }>;
  onChange: (value: V) => void;
  placeholder?: ReactNode;
  size?: 'sm' | 'md';
  disabled?: boolean;
  title?: string;
  className?: string;
  align?: 'left' | 'right';
  searchable?: boolean;
  searchPlaceholder?: string;
  emptyText?: ReactNode;
}

/** A drop-down choice drawn by the page (native selects cannot be styled or searched). */
export function Select<V extends string | number = string>({
  value,
  options,
  onChange,
  placeholder,
  size = 'md',
  disabled,
  title,
  className,
  align = 'left',
  searchable = false,
  searchPlaceholder,
  emptyText,
}: SelectProps<V>) {
  const t = useTranslate();
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [highlight, setHighlight] = useState(-1);
  const [place, setPlace] = useState<ListPlacement | null>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const listId = useId();

  const shown = searchable ? filterOptions(options, query) : options.slice();
  const selected = options.find((o) => o.value === value);

  const openList = () => {
    if (disabled) return;
    setQuery('');
    const current = options.findIndex((o) => o.value === value);
    setHighlight(current >= 0 ? current : options.length > 0 ? 0 : -1);
    setOpen(true);
  };
  const close = useCallback((refocus: boolean) => {
    setOpen(false);
    if (refocus) triggerRef.current?.focus();
  }, []);
  const pick = (index: number) => {
    const option = shown[index];
    if (!option || option.disabled) return;
    onChange(option.value);
    close(true);
  };

  const reposition = useCallback(() => {
    if (triggerRef.current) setPlace(placeSelectList(boxOf(triggerRef.current), shown.length, searchable, viewport(), align));
  }, [shown.length, searchable, align]);

  useLayoutEffect(() => {
    if (!open) return;
    reposition();
    window.addEventListener('resize', reposition);
    window.addEventListener('scroll', reposition, true);
    return () => {
      window.removeEventListener('resize', reposition);
      window.removeEventListener('scroll', reposition, true);
    };
  }, [open, reposition]);

  useEffect(() => {
    if (!open) return;
    if (searchable) searchRef.current?.focus();
    const onDown = (e: MouseEvent) => {
      const target = e.target as Node;
      if (!listRef.current?.contains(target) && !triggerRef.current?.contains(target)) close(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open, searchable, close]);

  useEffect(() => {
    if (!open || highlight < 0) return;
    listRef.current?.querySelector(`[data-index="${highlight}"]`)?.scrollIntoView?.({ block: 'nearest' });
  }, [open, highlight]);

  const onListKey = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      setHighlight((h) => moveHighlight(e.key as 'ArrowDown' | 'ArrowUp', h, shown.length));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      pick(highlight);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      close(true);
    } else if (e.key === 'Tab') {
      close(false);
    }
  };

  const onTriggerKey = (e: KeyboardEvent) => {
    if (open) {
      onListKey(e);
      return;
    }
    if (e.key === 'Enter' || e.key === ' ' || e.key === 'ArrowDown') {
      e.preventDefault();
      openList();
    }
  };

  const activeId = open && highlight >= 0 ? `${listId}-${highlight}` : undefined;

  return (
    <div className={cx('cq-select', 'cq-select-' + size, disabled && 'cq-disabled', open && 'cq-open', className)}>
      <button
        ref={triggerRef}
        type="button"
        className="cq-select-trigger"
        disabled={disabled}
        title={title}
        // With a title, a select-only combobox: named by the title, showing its value (a button named by the
        // title would hide the value it shows). Without one, a button named by the value it shows.
        role={title ? 'combobox' : undefined}
        aria-label={title}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-activedescendant={searchable ? undefined : activeId}
        onClick={() => (open ? close(false) : openList())}
        onKeyDown={onTriggerKey}
      >
        <span className={cx('cq-select-value', !selected && 'cq-select-placeholder')}>
          {selected ? selected.label : placeholder ?? '—'}
        </span>
        <Icon name="chevronDown" size={14} className="cq-select-caret" />
      </button>
      {open &&
        createPortal(
          <div
            ref={listRef}
            className={cx('cq-select-pop', place?.up && 'cq-select-up')}
            style={
              place
                ? {
                    left: place.left,
                    width: place.width,
                    maxHeight: place.maxHeight,
                    ...(place.up ? { bottom: place.offset } : { top: place.offset }),
                  }
                : { visibility: 'hidden' }
            }
            onKeyDown={onListKey}
          >
            {searchable && (
              <div className="cq-select-search">
                <Icon name="search" size={14} />
                <input
                  ref={searchRef}
                  value={query}
                  placeholder={searchPlaceholder ?? t('ws.searchPlaceholder')}
                  aria-controls={listId}
                  aria-activedescendant={activeId}
                  onChange={(e) => {
                    setQuery(e.target.value);
                    setHighlight(0);
                  }}
                />
              </div>
            )}
            <div className="cq-select-list" role="listbox" id={listId}>
              {shown.length === 0 && <div className="cq-select-empty">{emptyText ?? '—'}</div>}
              {shown.map((o, i) => (
                <div
                  key={String(o.value)}
                  id={`${listId}-${i}`}
                  data-index={i}
                  role="option"
                  aria-selected={o.value === value}
                  aria-disabled={o.disabled || undefined}
                  className={cx(
                    'cq-select-option',
                    i === highlight && 'cq-highlight',
                    o.value === value && 'cq-selected',
                    o.disabled && 'cq-disabled',
                  )}
                  onMouseEnter={() => setHighlight(i)}
                  onMouseDown={(e) => e.preventDefault()}
                  onClick={() => pick(i)}
                >
                  <span className="cq-select-label">{o.label}</span>
                  {o.value === value && <Icon name="check" size={14} className="cq-select-check" />}
                </div>
              ))}
            </div>
          </div>,
          document.body,
        )}
    </div>
  );
}
