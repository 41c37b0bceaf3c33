// The chat list of a project in the side panel: pinned chats first, then the newest; a search over the
// names; pin, rename and delete on each entry.

import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { formatLabel, useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import { ConfirmDialog } from '../../ui/widgets/ConfirmDialog';
import { PromptDialog } from '../../ui/common/PromptDialog';
import { RelativeTime } from '../../ui/common/RelativeTime';
import { sessionStatusLabel } from '../../ui/common/sessionStatusLabel';
import { applyRoving, rovingFocus, rovingKey } from './rovingGrid';
import { orderSessions, type ListedSession } from './sessionOrder';
import './sessionList.css';

export interface SessionListProps {
  sessions: readonly ListedSession[];
  selectedId: string | null;
  onSelect(id: string): void;
  onCreate(): void;
  onDelete(id: string): void;
  onRename(id: string, name: string): void;
  pinnedIds: readonly string[];
  onTogglePin(id: string): void;
  /** Runs after `onSelect` when an entry is clicked (a narrow screen then shows the chat). */
  onPick?(id: string): void;
  /** Chats that wait for the user. */
  attentionIds?: ReadonlySet<string>;
}

export function SessionList(props: SessionListProps) {
  const labels = useLabels();
  const [searching, setSearching] = useState(false);
  const [query, setQuery] = useState('');
  const [renaming, setRenaming] = useState<ListedSession | null>(null);
  const [deleting, setDeleting] = useState<ListedSession | null>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (searching) searchRef.current?.focus();
  }, [searching]);

  // The list is one Tab stop; the arrows walk its chats and their buttons.
  const listRef = useRef<HTMLUListElement>(null);
  useLayoutEffect(() => {
    const list = listRef.current;
    if (list) applyRoving(list, list.querySelector('.cq-session-active')?.closest('li') ?? null);
  });

  const shown = orderSessions(props.sessions, props.pinnedIds, searching ? query : '');
  const nameOf = (s: ListedSession) => (s.name ? s.name : labels.untitledSession);

  return (
    <div className="cq-sessions">
      <div className="cq-sessions-head">
        <span className="cq-sessions-title">{labels.sessionList}</span>
        <button type="button" className="cq-icon-btn cq-new-session" title={labels.newSession} aria-label={labels.newSession} onClick={props.onCreate}>
          <Icon name="plus" size={15} />
        </button>
        <button
          type="button"
          className={'cq-icon-btn cq-sessions-search-toggle' + (searching ? ' is-on' : '')}
          title={labels.searchSessions}
          aria-label={labels.searchSessions}
          aria-pressed={searching}
          onClick={() => setSearching((v) => !v)}
        >
          <Icon name="search" size={15} />
        </button>
      </div>
      {searching && (
        <input
          ref={searchRef}
          className="cq-sessions-search"
          type="search"
          value={query}
          placeholder={labels.searchSessionsPlaceholder}
          aria-label={labels.searchSessions}
          onChange={(e) => setQuery(e.target.value)}
        />
      )}
      {shown.length === 0 ? (
        <div className="cq-sessions-empty">{searching && query.trim() !== '' ? labels.searchNoResult : labels.emptySessions}</div>
      ) : (
        <ul ref={listRef} className="cq-session-list" aria-label={labels.sessionList} onKeyDown={(e) => rovingKey(e.currentTarget, e)} onFocus={(e) => rovingFocus(e.currentTarget, e.target)}>
          {shown.map((s) => {
            const isPinned = props.pinnedIds.includes(s.sessionId);
            const attention = !!props.attentionIds?.has(s.sessionId);
            const status = s.status ?? '';
            return (
              <li key={s.sessionId} className={'cq-session-row' + (isPinned ? ' cq-session-pinned' : '')}>
                <button
                  type="button"
                  className={'cq-session-item' + (s.sessionId === props.selectedId ? ' cq-session-active' : '')}
                  data-session-id={s.sessionId}
                  data-status={status}
                  data-attention={attention || undefined}
                  aria-current={s.sessionId === props.selectedId || undefined}
                  title={nameOf(s)}
                  onClick={() => {
                    props.onSelect(s.sessionId);
                    props.onPick?.(s.sessionId);
                  }}
                >
                  <span className={'cq-tab-dot' + (attention ? ' cq-tab-attention' : '')} data-status={status} />
                  <span className="cq-session-text">
                    <span className="cq-session-name">{nameOf(s)}</span>
                    <span className="cq-session-meta">
                      {status && <span className="cq-session-status" data-status={status}>{sessionStatusLabel(labels, status)}</span>}
                      <RelativeTime iso={s.savedAt} className="cq-session-time" />
                    </span>
                  </span>
                </button>
                <span className="cq-session-actions">
                  <button
                    type="button"
                    className={'cq-session-pin' + (isPinned ? ' is-on' : '')}
                    aria-pressed={isPinned}
                    aria-label={isPinned ? labels.unpin : labels.pin}
                    title={isPinned ? labels.unpin : labels.pin}
                    onClick={() => props.onTogglePin(s.sessionId)}
                  >
                    <Icon name="pin" size={13} />
                  </button>
                  <button type="button" className="cq-session-act" data-action="rename" aria-label={labels.rename} title={labels.rename} onClick={() => setRenaming(s)}>
                    <Icon name="edit" size={13} />
                  </button>
                  <button type="button" className="cq-session-act cq-danger" data-action="delete" aria-label={labels.remove} title={labels.remove} onClick={() => setDeleting(s)}>
                    <Icon name="trash" size={13} />
                  </button>
                </span>
              </li>
            );
          })}
        </ul>
      )}
      {renaming && (
        <PromptDialog
          title={labels.rename}
          label={labels.sessionName}
          multiline
          defaultValue={renaming.name ?? ''}
          onConfirm={(name) => {
            // The dialog hands over the trimmed name and refuses an empty one; an unchanged name is no rename.
            if (name !== (renaming.name ?? '').trim()) props.onRename(renaming.sessionId, name);
          }}
          onClose={() => setRenaming(null)}
        />
      )}
      {deleting && (
        <ConfirmDialog
          title={labels.remove}
          message={formatLabel(labels.deleteSessionConfirm, { name: nameOf(deleting) })}
          confirmText={labels.remove}
          danger
          onConfirm={() => {
            props.onDelete(deleting.sessionId);
            setDeleting(null);
          }}
          onClose={() => setDeleting(null)}
        />
      )}
    </div>
  );
}
