import { useCallback, useEffect, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { changeFor, fileChangesOf } from '../../lib/node/fileChanges';
import { useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import { DiffView } from './DiffView';
import { gitErrorText, repoArg } from './gitModel';
import { onGitChange } from './gitSignal';
import './git.css';

export interface GitDiffViewProps {
  client: NodeClient;
  projectId: string;
  path: string;
  repoPath?: string;
  maximized?: boolean;
  onToggleMaximize?: () => void;
}

interface DiffAnswer {
  diff?: string;
  truncated?: boolean;
  error?: string;
}

/** The working-tree or staged diff of one file, in a tab. */
export function GitDiffView({ client, projectId, path, repoPath = '', maximized = false, onToggleMaximize }: GitDiffViewProps) {
  const labels = useLabels();
  const [staged, setStaged] = useState(false);
  const [layout, setLayout] = useState<'split' | 'inline'>('split');
  const [answer, setAnswer] = useState<DiffAnswer | null>(null);
  const generation = useRef(0);

  // `quiet`: a reload the user did not ask for keeps the shown diff until the new one is there.
  const load = useCallback(async (quiet = false) => {
    const gen = ++generation.current;
    if (!quiet) setAnswer(null);
    let next: DiffAnswer;
    try {
      next = (await client.gitDiff<DiffAnswer>(projectId, path, staged, repoArg(repoPath))) ?? {};
    } catch (e) {
      next = { error: gitErrorText(e) };
    }
    if (gen === generation.current) setAnswer(next);
  }, [client, projectId, path, staged, repoPath]);

  useEffect(() => {
    void load();
  }, [load]);

  // A commit, pull or checkout from the git panel, or the file changing in the workspace (an agent's edit,
  // an editor's save), makes the shown diff old: read it again.
  const loadRef = useRef(load);
  loadRef.current = load;
  useEffect(() => onGitChange(client, projectId, () => void loadRef.current(true)), [client, projectId]);
  useEffect(() => {
    if (typeof client.subscribeNotify !== 'function') return;
    return client.subscribeNotify((n) => {
      const changes = fileChangesOf(n);
      if (changes && (changes.projectId === null || changes.projectId === projectId) && changeFor(changes, path)) void loadRef.current(true);
    });
  }, [client, projectId, path]);

  return (
    <div className="cq-git-view" data-testid="git-diff-view">
      <div className="cq-git-view-bar">
        <Icon name="git" size={14} />
        <span className="cq-git-view-title" title={path}>
          {path}
        </span>
        <button type="button" className={'cq-btn cq-small' + (layout === 'inline' ? ' cq-git-toggle-on' : '')} onClick={() => setLayout('inline')} title={labels.gitLayoutInline} aria-label={labels.gitLayoutInline} data-layout="inline">
          <Icon name="diffInline" size={14} /> <span className="cq-git-btn-text">{labels.gitLayoutInline}</span>
        </button>
        <button type="button" className={'cq-btn cq-small' + (layout === 'split' ? ' cq-git-toggle-on' : '')} onClick={() => setLayout('split')} title={labels.gitLayoutSplit} aria-label={labels.gitLayoutSplit} data-layout="split">
          <Icon name="diffSplit" size={14} /> <span className="cq-git-btn-text">{labels.gitLayoutSplit}</span>
        </button>
        <button type="button" className={'cq-btn cq-small' + (staged ? ' cq-git-toggle-on' : '')} aria-pressed={staged} onClick={() => setStaged((v) => !v)} data-action="staged">
          {staged ? '✓ ' : ''}
          {labels.gitStaged}
        </button>
        <button type="button" className="cq-btn cq-ghost cq-small" title={labels.changesRefresh} aria-label={labels.changesRefresh} onClick={() => void load()} data-action="refresh">
          <Icon name="refresh" size={14} />
        </button>
        {onToggleMaximize && (
          <button type="button" className="cq-btn cq-ghost cq-small" title={labels.maximize} aria-label={labels.maximize} onClick={onToggleMaximize}>
            <Icon name={maximized ? 'collapse' : 'expand'} size={14} />
          </button>
        )}
      </div>
      <div className="cq-git-view-body">
        {answer === null ? (
          <div className="cq-git-empty">…</div>
        ) : answer.error ? (
          <div className="cq-git-line cq-git-error">{answer.error}</div>
        ) : answer.diff ? (
          <>
            {answer.truncated && <div className="cq-git-line cq-muted">{labels.fileTruncated}</div>}
            <DiffView diff={answer.diff} layout={layout} hideFileMeta />
          </>
        ) : (
          <div className="cq-git-empty">{labels.gitNoDiff}</div>
        )}
      </div>
    </div>
  );
}
