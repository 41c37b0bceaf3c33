// Ctrl+K or Ctrl+P (Cmd on a Mac): jump to any project, chat or device by typing a few words: this
// computer's own, and those of the user's fleets when signed in.

import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { useErrorText, useI18n } from '../../i18n';
import { navigate } from '../../context/router';
import { cx } from '../../ui/widgets/cx';
import { ErrorState } from '../../ui/widgets/ErrorState';
import { Icon } from '../../ui/widgets/Icon';
import { StatusDot } from '../../ui/widgets/StatusDot';
import { buildPaletteEntries, filterPalette, type PaletteEntry, type PaletteKind } from './paletteEntries';
import { pushRecentSession } from '../../context/recentSessions';
import { usePaletteDevices, type LocalPaletteSource } from './usePaletteDevices';

const GROUP_TITLES: Record<PaletteKind, string> = { project: 'cmdk.projects', session: 'cmdk.sessions', node: 'cmdk.nodes' };

export interface CommandPaletteProps {
  open: boolean;
  onClose: () => void;
  /** This computer's node, listed first; none outside the desktop. */
  local?: LocalPaletteSource | null;
}

export function CommandPalette({ open, onClose, local = null }: CommandPaletteProps) {
  const { t } = useI18n();
  const errorText = useErrorText();
  const { devices, loading, error, reload } = usePaletteDevices(open, local);
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  const untitled = t('ws.untitledTask');
  const entries = useMemo(() => buildPaletteEntries(devices, untitled), [devices, untitled]);
  const groups = useMemo(() => filterPalette(entries, query), [entries, query]);
  const shown = useMemo(() => groups.flatMap((g) => g.entries), [groups]);

  useEffect(() => {
    if (!open) return;
    setQuery('');
    setSelected(0);
    // In the commit that shows the palette, not a task later: keys typed right after the shortcut would
    // otherwise still reach the field underneath.
    inputRef.current?.focus();
  }, [open]);

  useEffect(() => setSelected(0), [shown.length]);

  useEffect(() => {
    if (!open) return;
    const el = bodyRef.current?.querySelector<HTMLElement>(`[data-index="${selected}"]`);
    el?.scrollIntoView?.({ block: 'nearest' });
  }, [open, selected]);

  useEffect(() => {
    if (!open) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      onCloseRef.current();
    };
    // Capture: the palette answers Escape before anything underneath it.
    document.addEventListener('keydown', onKey, true);
    return () => document.removeEventListener('keydown', onKey, true);
  }, [open]);

  if (!open) return null;

  const pick = (entry: PaletteEntry | undefined) => {
    if (!entry) return;
    if (entry.recent) pushRecentSession(entry.recent);
    navigate(entry.href);
    onClose();
  };

  const onInputKey = (e: KeyboardEvent) => {
    const n = shown.length;
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setSelected((i) => (n === 0 ? 0 : (i + 1) % n));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setSelected((i) => (n === 0 ? 0 : (i - 1 + n) % n));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      pick(shown[selected]);
    }
  };

  let body;
  if (error) {
    body = <ErrorState onRetry={reload}>{errorText(error)}</ErrorState>;
  } else if (shown.length === 0) {
    body = <div className="cmdk-empty muted">{loading ? t('common.loading') : t('cmdk.empty')}</div>;
  } else {
    body = groups.map((group) => (
      <div key={group.kind} className="cmdk-group" role="group" aria-label={t(GROUP_TITLES[group.kind])}>
        <div className="cmdk-group-head">
          <span>{t(GROUP_TITLES[group.kind])}</span>
          <span className="cmdk-count">{group.total}</span>
        </div>
        {group.entries.map((entry, i) => {
          const index = group.offset + i;
          return (
            <div
              key={entry.key}
              role="option"
              aria-selected={index === selected}
              data-index={index}
              className={cx('cmdk-item', index === selected && 'is-selected')}
              onMouseMove={() => setSelected(index)}
              onClick={() => pick(entry)}
            >
              <span className={cx('cmdk-online', !entry.online && 'is-off')} aria-hidden="true" />
              <span className="cmdk-text">
                <span className="cmdk-title">{entry.title}</span>
                {entry.subtitle && <span className="cmdk-subtitle">{entry.subtitle}</span>}
              </span>
              {entry.kind === 'session' && <StatusDot status={entry.status} />}
              <Icon name="chevronRight" size={14} className="cmdk-chevron" />
            </div>
          );
        })}
        {group.hidden > 0 && <div className="cmdk-more muted">{t('cmdk.more', { n: group.hidden })}</div>}
      </div>
    ));
  }

  return createPortal(
    <div
      className="cmdk-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className="cmdk" role="dialog" aria-modal="true" aria-label={t('cmdk.title')}>
        <div className="cmdk-input-row">
          <Icon name="search" size={16} />
          <input
            ref={inputRef}
            className="cmdk-input"
            value={query}
            placeholder={t('cmdk.placeholder')}
            autoComplete="off"
            spellCheck={false}
            aria-label={t('cmdk.title')}
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={onInputKey}
          />
          <kbd className="cmdk-esc">esc</kbd>
        </div>
        <div ref={bodyRef} className="cmdk-body" role="listbox" aria-label={t('cmdk.title')}>
          {body}
        </div>
        <div className="cmdk-foot muted">{t('cmdk.hint')}</div>
      </div>
    </div>,
    document.body,
  );
}
