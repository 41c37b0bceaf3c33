import { useCallback, useEffect, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { fileIconFor, formatDateTime, PromptDialog } from '../../ui/common';
import { errorLabel, formatLabel, useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { Dialog } from '../../ui/widgets/Modal';
import {
  formatDirSize,
  isPlainFolderName,
  nextSort,
  sortEntries,
  type DirEntry,
  type DirListing,
  type DirSearchAnswer,
  type DirSort,
  type SortKey,
} from './dirEntries';
import './projects.css';

export interface DirectoryPickerProps {
  client: NodeClient;
  initialPath?: string;
  title?: string;
  onClose: () => void;
  onSelect: (path: string) => void;
}

/** How long the search waits after the last keystroke before it asks the node. */
export const DIR_SEARCH_DELAY_MS = 220;


function listingOf(answer: unknown): DirListing | null {
  const a = answer as Partial<DirListing> | null;
  if (!a || typeof a.path !== 'string') return null;
  return { ...a, path: a.path, entries: Array.isArray(a.entries) ? a.entries : [] };
}

/** A folder browser over the node's own file system, to choose a working folder. */
export function DirectoryPicker({ client, initialPath = '', title, onClose, onSelect }: DirectoryPickerProps) {
  const labels = useLabels();
  const [listing, setListing] = useState<DirListing | null>(null);
  const [pathText, setPathText] = useState(initialPath);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [query, setQuery] = useState('');
  const [found, setFound] = useState<DirSearchAnswer | null>(null);
  const [searching, setSearching] = useState(false);
  const [sort, setSort] = useState<DirSort | null>(null);
  const [making, setMaking] = useState(false);
  // Every listing and every search text starts a generation; an answer of an older one is dropped.
  const searchGen = useRef(0);
  const loadGen = useRef(0);

  const load = useCallback(
    (path: string) => {
      const gen = ++loadGen.current;
      searchGen.current += 1;
      setError(null);
      setQuery('');
      setFound(null);
      setSearching(false);
      setLoading(true);
      Promise.resolve()
        .then(() => client.listDir<DirListing>(path))
        .then(
          (answer) => {
            if (gen !== loadGen.current) return;
            const got = listingOf(answer);
            if (!got) throw new Error(labels.dirEmpty);
            setListing(got);
            setPathText(got.path);
          },
          (e: unknown) => gen === loadGen.current && setError(errorLabel(labels, e)),
        )
        .catch((e: unknown) => gen === loadGen.current && setError(errorLabel(labels, e)))
        .finally(() => gen === loadGen.current && setLoading(false));
    },
    [client, labels.dirEmpty],
  );

  useEffect(() => load(initialPath), [load, initialPath]);

  const listed = listing?.path ?? null;
  const trimmed = query.trim();
  useEffect(() => {
    const gen = ++searchGen.current;
    if (!trimmed || listed === null) {
      setFound(null);
      setSearching(false);
      return;
    }
    setSearching(true);
    const timer = setTimeout(() => {
      Promise.resolve()
        .then(() => client.searchDir<DirSearchAnswer>(listed, trimmed))
        .then(
          (answer) => {
            if (gen !== searchGen.current) return;
            setError(null);
            setFound({ ...answer, entries: Array.isArray(answer?.entries) ? answer.entries : [] });
          },
          (e: unknown) => {
            if (gen !== searchGen.current) return;
            setError(errorLabel(labels, e));
            setFound(null);
          },
        )
        .finally(() => gen === searchGen.current && setSearching(false));
    }, DIR_SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [client, trimmed, listed]);

  const makeFolder = async (name: string) => {
    if (!listing) return;
    if (!isPlainFolderName(name)) throw new Error(labels.dirNameInvalid);
    const made = await client.makeDir<{ path?: string }>(listing.path, name.trim());
    load(typeof made?.path === 'string' && made.path ? made.path : listing.path);
  };

  const shown = sortEntries(found ? found.entries : (listing?.entries ?? []), sort);
  const roots = listing?.roots ?? [];
  let hint: string | null = null;
  if (found) {
    const total = found.total ?? found.entries.length;
    hint = found.truncated
      ? formatLabel(labels.dirSearchTruncated, { n: total, m: found.entries.length }, labels.lang)
      : formatLabel(labels.dirSearchHit, { n: total }, labels.lang);
  } else if (listing?.truncated) {
    hint = formatLabel(labels.dirTooMany, { n: listing.total ?? listing.entries.length }, labels.lang);
  }

  const column = (key: SortKey, label: string) => (
    <button type="button" className="cq-dir-col" data-sort={key} title={labels.dirSortHint} onClick={() => setSort((s) => nextSort(s, key))}>
      {label}
      {sort?.key === key && <Icon name="chevronDown" size={12} className={sort.dir === -1 ? 'cq-dir-flip' : undefined} />}
    </button>
  );

  return (
    <Dialog title={title ?? labels.pickDir} icon="folder" className="cq-dir-picker" onClose={onClose}>
      <div className="cq-dir-bar">
        <input
          className="cq-dir-path"
          value={pathText}
          placeholder={labels.dirPathPlaceholder}
          aria-label={labels.dirPathPlaceholder}
          onChange={(e) => setPathText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
              e.preventDefault();
              load(pathText.trim());
            }
          }}
        />
        <ConsoleButton size="sm" onClick={() => load(pathText.trim())}>
          {labels.dirGo}
        </ConsoleButton>
        <ConsoleButton size="sm" className="cq-dir-new" disabled={!listing} onClick={() => setMaking(true)}>
          <Icon name="folderPlus" size={13} />
          {labels.newDir}
        </ConsoleButton>
      </div>
      {roots.length > 1 && (
        <div className="cq-dir-roots">
          <span className="cq-muted">{labels.dirDrives}</span>
          {roots.map((root) => (
            <button
              key={root}
              type="button"
              className={'cq-dir-root' + (listing && listing.path.toLowerCase().startsWith(root.toLowerCase()) ? ' cq-active' : '')}
              onClick={() => load(root)}
            >
              {root}
            </button>
          ))}
        </div>
      )}
      <div className="cq-dir-tools">
        {listing?.parent && (
          <ConsoleButton size="sm" variant="ghost" className="cq-dir-up" title={listing.parent} onClick={() => load(listing.parent!)}>
            {'↑ ' + labels.dirParent}
          </ConsoleButton>
        )}
        <div className="cq-dir-search">
          <Icon name="search" size={13} />
          <input
            value={query}
            disabled={!listing}
            placeholder={labels.dirSearchPlaceholder}
            aria-label={labels.dirSearchPlaceholder}
            onChange={(e) => setQuery(e.target.value)}
          />
          {query && (
            <button type="button" className="cq-dir-search-clear" aria-label={labels.dirSearchClear} title={labels.dirSearchClear} onClick={() => setQuery('')}>
              <Icon name="close" size={12} />
            </button>
          )}
        </div>
      </div>
      {hint && <div className="cq-muted cq-dir-hint">{hint}</div>}
      {error && (
        <div className="cq-err-text" role="alert">
          {error}
        </div>
      )}
      <div className="cq-dir-list" data-testid="dir-list">
        {loading || searching ? (
          <div className="cq-muted cq-dir-empty">…</div>
        ) : shown.length === 0 ? (
          <div className="cq-muted cq-dir-empty">{found ? labels.dirSearchEmpty : labels.dirEmpty}</div>
        ) : (
          <>
            <div className="cq-dir-row cq-dir-head">
              {column('name', labels.dirColName)}
              {column('size', labels.dirColSize)}
              {column('time', labels.dirColTime)}
            </div>
            {shown.map((entry) => (
              <DirRow key={entry.path} entry={entry} onOpen={() => load(entry.path)} />
            ))}
          </>
        )}
      </div>
      <div className="cq-dir-foot">
        <span className="cq-dir-current" title={listing?.path}>
          {listing?.path ?? ''}
        </span>
        <ConsoleButton onClick={onClose}>{labels.cancel}</ConsoleButton>
        <ConsoleButton variant="primary" disabled={!listing} onClick={() => listing && onSelect(listing.path)}>
          {labels.dirSelect}
        </ConsoleButton>
      </div>
      {making && (
        <PromptDialog title={labels.newDir} label={labels.newDir} placeholder="new-folder" icon="folderPlus" onConfirm={makeFolder} onClose={() => setMaking(false)} />
      )}
    </Dialog>
  );
}

function DirRow({ entry, onOpen }: { entry: DirEntry; onOpen: () => void }) {
  const isDir = entry.type === 'dir';
  const icon = isDir ? null : fileIconFor(entry.name);
  return (
    <div
      className={'cq-dir-row' + (isDir ? ' cq-dir-folder' : '')}
      title={entry.path}
      data-path={entry.path}
      data-type={entry.type}
      role={isDir ? 'button' : undefined}
      tabIndex={isDir ? 0 : undefined}
      onClick={isDir ? onOpen : undefined}
      onKeyDown={
        isDir
          ? (e) => {
              if (e.key === 'Enter') onOpen();
            }
          : undefined
      }
    >
      <span className="cq-dir-name">
        {isDir ? <Icon name="folder" size={15} className="cq-dir-folder-icon" /> : <Icon name={icon!.name} size={15} style={{ color: icon!.color }} />}
        <span className="cq-dir-label">{entry.name}</span>
      </span>
      <span className="cq-dir-size">{isDir ? '' : formatDirSize(entry.size)}</span>
      <span className="cq-dir-time">{entry.mtime ? formatDateTime(entry.mtime) : '-'}</span>
    </div>
  );
}
