// Searching the workspace by name or by content. Content hits are grouped by file and marked where they
// matched; choosing a result opens it (a hit at its line) and closes the dialog.

import { useId, useRef, useState, type KeyboardEvent } from 'react';
import type { NodeClient } from '../../lib/node';
import { fileIconFor } from '../../ui/common';
import { errorLabel, formatLabel, useLabels } from '../../ui/labels';
import { Dialog, Icon } from '../../ui/widgets';
import { useTabRow } from '../../ui/widgets/tabRow';
import { groupSearchHits, splitHitText, type SearchHit } from './search';

type Mode = 'name' | 'content';
const MODES: readonly Mode[] = ['name', 'content'];

interface NameHit {
  path: string;
  type: 'dir' | 'file';
}

interface ContentAnswer {
  matches: SearchHit[];
  files: number;
  total: number;
  ms: number;
  engine: string;
  truncated: boolean;
  timedOut: boolean;
}


function nameHits(answer: unknown): NameHit[] {
  const list = Array.isArray(answer) ? answer : Array.isArray((answer as { entries?: unknown })?.entries) ? (answer as { entries: unknown[] }).entries : [];
  return list
    .filter((h): h is { path: string; type?: string } => !!h && typeof (h as { path?: unknown }).path === 'string')
    .map((h) => ({ path: h.path, type: h.type === 'dir' ? 'dir' : 'file' }));
}

function contentAnswer(answer: unknown): ContentAnswer {
  const a = (answer ?? {}) as Record<string, unknown>;
  const matches = (Array.isArray(a.matches) ? a.matches : Array.isArray(answer) ? (answer as unknown[]) : [])
    .filter((m): m is SearchHit => !!m && typeof (m as { path?: unknown }).path === 'string')
    .map((m) => ({ path: m.path, line: Number(m.line) || 0, text: String(m.text ?? ''), ranges: Array.isArray(m.ranges) ? m.ranges : [] }));
  return {
    matches,
    files: Number(a.files) || new Set(matches.map((m) => m.path)).size,
    total: Number(a.total) || matches.length,
    ms: Number(a.ms) || 0,
    engine: a.engine === 'ripgrep' ? 'ripgrep' : 'node',
    truncated: a.truncated === true,
    timedOut: a.timedOut === true,
  };
}

export interface SearchDialogProps {
  client: NodeClient;
  projectId: string;
  onOpenFile: (path: string, line?: number) => void;
  onRevealFolder: (path: string) => void;
  onClose: () => void;
}

export function SearchDialog({ client, projectId, onOpenFile, onRevealFolder, onClose }: SearchDialogProps) {
  const labels = useLabels();
  const [mode, setMode] = useState<Mode>('name');
  const [query, setQuery] = useState('');
  const [options, setOptions] = useState({ regex: false, caseSensitive: false, includeIgnored: false });
  const [searched, setSearched] = useState<string | null>(null);
  const [names, setNames] = useState<NameHit[] | null>(null);
  const [content, setContent] = useState<ContentAnswer | null>(null);
  const [active, setActive] = useState(0);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const generation = useRef(0);

  const clear = () => {
    setNames(null);
    setContent(null);
    setSearched(null);
    setActive(0);
  };

  const run = async () => {
    const q = query.trim();
    const gen = ++generation.current;
    setError('');
    if (q === '') return clear();
    setBusy(true);
    try {
      if (mode === 'name') {
        const hits = nameHits(await client.searchFiles(projectId, q));
        if (gen !== generation.current) return;
        setNames(hits);
        setContent(null);
      } else {
        const answer = contentAnswer(await client.searchContent(projectId, q, options));
        if (gen !== generation.current) return;
        setContent(answer);
        setNames(null);
      }
      setSearched(query);
      setActive(0);
    } catch (err) {
      if (gen === generation.current) setError(errorLabel(labels, err));
    } finally {
      if (gen === generation.current) setBusy(false);
    }
  };

  // The results in list order, as Enter and the arrows walk them.
  const picks: Array<() => void> = [];
  const openName = (hit: NameHit) => {
    if (hit.type === 'dir') onRevealFolder(hit.path);
    else onOpenFile(hit.path);
    onClose();
  };
  const openHit = (hit: SearchHit) => {
    onOpenFile(hit.path, hit.line > 0 ? hit.line : undefined);
    onClose();
  };
  const groups = content ? groupSearchHits(content.matches) : [];
  if (names) for (const hit of names) picks.push(() => openName(hit));
  for (const group of groups) for (const hit of group.hits) picks.push(() => openHit(hit));

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.nativeEvent.isComposing) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      if (searched === query && picks.length > 0) picks[Math.min(active, picks.length - 1)]!();
      else void run();
    } else if (e.key === 'ArrowDown' && picks.length > 0) {
      e.preventDefault();
      setActive((i) => Math.min(picks.length - 1, i + 1));
    } else if (e.key === 'ArrowUp' && picks.length > 0) {
      e.preventDefault();
      setActive((i) => Math.max(0, i - 1));
    }
  };

  const switchMode = (next: Mode) => {
    if (next === mode) return;
    setMode(next);
    clear();
  };

  const tabProps = useTabRow(MODES, mode, switchMode);
  // Ids of this dialog's own: the mode tabs and the panel they switch name each other.
  const idBase = useId();

  let index = 0;
  const hasResults = picks.length > 0;
  return (
    <Dialog title={labels.searchTitle} icon="search" onClose={onClose} className="ft-search">
      <div className="ft-search-modes" role="tablist" aria-label={labels.searchTitle}>
        {MODES.map((m) => (
          <button
            key={m}
            {...tabProps(m)}
            type="button"
            id={`${idBase}-tab-${m}`}
            aria-controls={`${idBase}-panel`}
            className={'ft-search-mode' + (mode === m ? ' ft-on' : '')}
            data-mode={m}
            onClick={() => switchMode(m)}
          >
            {m === 'name' ? labels.searchByName : labels.searchByContent}
          </button>
        ))}
      </div>
      <div role="tabpanel" id={`${idBase}-panel`} aria-labelledby={`${idBase}-tab-${mode}`}>
        <div className="ft-search-bar">
          <input
            className="ft-search-input"
            autoFocus
            value={query}
            placeholder={mode === 'name' ? labels.searchPlaceholder : labels.searchContentPlaceholder}
            onChange={(e) => {
              setQuery(e.target.value);
              if (searched !== null && e.target.value !== searched) clear();
            }}
            onKeyDown={onKeyDown}
          />
          <button type="button" className="cq-btn cq-primary ft-search-go" disabled={busy} onClick={() => void run()}>
            {labels.search}
          </button>
        </div>
        {mode === 'content' && (
          <div className="ft-search-options">
            {(
              [
                ['regex', labels.searchRegex],
                ['caseSensitive', labels.searchCase],
                ['includeIgnored', labels.searchIgnored],
              ] as const
            ).map(([key, label]) => (
              <label key={key}>
                <input type="checkbox" checked={options[key]} onChange={(e) => setOptions((o) => ({ ...o, [key]: e.target.checked }))} /> {label}
              </label>
            ))}
          </div>
        )}
        {error && (
          <div className="cq-err-text" role="alert">
            {error}
          </div>
        )}
        <div className="ft-search-results">
          {names && names.length > 0 && (
            <table className="ft-name-hits">
              <tbody>
                {names.map((hit) => {
                  const i = index++;
                  const icon = hit.type === 'dir' ? { name: 'folder', color: 'var(--vy-primary)' } : fileIconFor(hit.path);
                  return (
                    <tr key={hit.path} className={i === active ? 'ft-active' : undefined} data-path={hit.path} onClick={() => openName(hit)}>
                      <td>
                        <Icon name={icon.name} size={14} style={{ color: icon.color }} /> {hit.path}
                      </td>
                      <td className="ft-hit-action">{hit.type === 'dir' ? labels.openDir : labels.openFile}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}
          {groups.map((group) => (
            <div key={group.path} className="ft-hit-group" data-path={group.path}>
              <div className="ft-hit-file">
                <span>{group.path}</span>
                <span className="ft-hit-count">{group.hits.length}</span>
              </div>
              {group.hits.map((hit, n) => {
                const i = index++;
                return (
                  <button key={n} type="button" className={'ft-hit' + (i === active ? ' ft-active' : '')} data-line={hit.line} onClick={() => openHit(hit)}>
                    <span className="ft-hit-line">{hit.line}</span>
                    <span className="ft-hit-text">
                      {splitHitText(hit.text, hit.ranges).map((piece, k) => (piece.marked ? <mark key={k}>{piece.text}</mark> : <span key={k}>{piece.text}</span>))}
                    </span>
                  </button>
                );
              })}
            </div>
          ))}
          {searched !== null && !busy && !hasResults && !error && <div className="ft-search-empty">{labels.searchNoResult}</div>}
        </div>
        {content && (
          <div className="ft-search-summary">
            {formatLabel(labels.searchSummary, { files: content.files, matches: content.total, ms: content.ms, engine: content.engine }, labels.lang)}
            {content.truncated && <div>{labels.searchTruncated}</div>}
            {content.timedOut && <div>{labels.searchTimedOut}</div>}
          </div>
        )}
        {hasResults && <div className="ft-search-hint">{labels.searchHint}</div>}
      </div>
    </Dialog>
  );
}
