import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { errorLabel, formatLabel, useLabels } from '../../ui/labels';
import { ConfirmDialog } from '../../ui/widgets/ConfirmDialog';
import { Icon } from '../../ui/widgets/Icon';
import { applyRoving, rovingFocus, rovingKey } from '../../ui/widgets/rovingGrid';
import { PromptDialog } from '../../ui/common/PromptDialog';
import {
  LOG_SIZE,
  canStage,
  canUnstage,
  chooseRepo,
  formatCommitDate,
  gitErrorText,
  isNodeTooOld,
  joinRepoPath,
  opOutcome,
  repoArg,
  repoOptionLabel,
  shortHash,
  type GitCommitSummary,
  type GitOpResult,
  type GitRepo,
  type GitStatusEntry,
} from './gitModel';
import { announceGitChange } from './gitSignal';
import './git.css';

export interface GitPanelProps {
  client: NodeClient;
  projectId: string;
  /** The file of the diff tab in front, marked in the list. */
  activePath?: string | null;
  onOpenDiff: (path: string, repoPath: string) => void;
  onOpenCommit: (hash: string, repoPath: string) => void;
}

interface StatusAnswer {
  entries?: GitStatusEntry[];
  error?: string;
}
interface RefsAnswer {
  current?: string;
  detached?: boolean;
  local?: Array<{ name: string; current?: boolean; upstream?: string }>;
  remote?: Array<{ name: string }>;
  tags?: Array<{ name: string; target?: string }>;
}
interface BranchesAnswer {
  current?: string;
  detached?: boolean;
  branches?: string[];
}
interface LogAnswer {
  commits?: GitCommitSummary[];
  error?: string;
}

type Tab = 'changes' | 'history';

export function GitPanel({ client, projectId, activePath, onOpenDiff, onOpenCommit }: GitPanelProps) {
  const labels = useLabels();
  // The history is one Tab stop; the arrows walk its commits.
  const historyRef = useRef<HTMLUListElement>(null);
  useLayoutEffect(() => {
    if (historyRef.current) applyRoving(historyRef.current, null);
  });
  const [repos, setRepos] = useState<GitRepo[] | null>(null);
  const [repo, setRepo] = useState('');
  const repoRef = useRef('');
  const [status, setStatus] = useState<StatusAnswer | null>(null);
  const [refs, setRefs] = useState<RefsAnswer | null>(null);
  const [branches, setBranches] = useState<BranchesAnswer | null>(null);
  const [tab, setTab] = useState<Tab>('changes');
  const [log, setLog] = useState<LogAnswer | null>(null);
  const [historySupported, setHistorySupported] = useState(true);
  const [aiSupported, setAiSupported] = useState(true);
  const [fetchSupported, setFetchSupported] = useState(true);
  const [busy, setBusy] = useState<string | null>(null);
  const [aiBusy, setAiBusy] = useState(false);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  // The commit message lives in the text box, not in the panel's state: a keystroke re-renders nothing but
  // the commit button when the box turns empty or not (the whole panel, its lists included, went through a
  // render per key). The ref keeps the text while the box is away on the history tab.
  const messageRef = useRef('');
  const messageBox = useRef<HTMLTextAreaElement | null>(null);
  // The box takes the kept text as it comes back, never through `defaultValue`: React writes a textarea's
  // `defaultValue` (its text node) back after every input event once the panel has drawn with a text in the
  // box, a DOM change at each key.
  const placeMessageBox = useCallback((el: HTMLTextAreaElement | null) => {
    messageBox.current = el;
    if (el && el.value !== messageRef.current) el.value = messageRef.current;
  }, []);
  const [hasMessage, setHasMessage] = useState(false);
  const setMessage = useCallback((text: string) => {
    messageRef.current = text;
    if (messageBox.current) messageBox.current.value = text;
    setHasMessage(text.trim() !== '');
  }, []);
  const [refsOpen, setRefsOpen] = useState(false);
  const [askBranch, setAskBranch] = useState(false);
  const [confirmRef, setConfirmRef] = useState<string | null>(null);
  // Answers of an earlier project or repository are dropped.
  const generation = useRef(0);

  const loadStatus = useCallback(
    async (forRepo: string) => {
      const gen = generation.current;
      setStatus(null);
      let answer: StatusAnswer;
      try {
        answer = (await client.gitStatus<StatusAnswer>(projectId, undefined, repoArg(forRepo))) ?? {};
      } catch (e) {
        answer = { error: errorLabel(labels, e) };
      }
      if (gen !== generation.current) return;
      setStatus(answer);
      try {
        const r = await client.gitRefs<RefsAnswer>(projectId, repoArg(forRepo));
        if (gen !== generation.current) return;
        setRefs(r ?? null);
        setBranches(null);
      } catch {
        try {
          const b = await client.gitBranches<BranchesAnswer>(projectId, repoArg(forRepo));
          if (gen !== generation.current) return;
          setRefs(null);
          setBranches(b ?? null);
        } catch {
          if (gen !== generation.current) return;
          setRefs(null);
          setBranches(null);
        }
      }
    },
    [client, projectId],
  );

  const pickRepo = useCallback(async (): Promise<string> => {
    let list: GitRepo[] | null;
    try {
      const answer = await client.gitRepos<{ repos?: GitRepo[] } | GitRepo[]>(projectId);
      const raw = Array.isArray(answer) ? answer : answer?.repos;
      list = Array.isArray(raw) ? raw.filter((r) => r && typeof r.path === 'string') : [];
    } catch {
      list = null;
    }
    const chosen = list ? chooseRepo(list, repoRef.current) : '';
    setRepos(list);
    repoRef.current = chosen;
    setRepo(chosen);
    return chosen;
  }, [client, projectId]);

  const loadLog = useCallback(
    async (forRepo: string) => {
      const gen = generation.current;
      try {
        const answer = (await client.gitLog<LogAnswer>(projectId, undefined, LOG_SIZE, repoArg(forRepo))) ?? {};
        if (gen === generation.current) setLog(answer);
      } catch {
        if (gen !== generation.current) return;
        // A node without history: the tab goes for the life of the panel.
        setHistorySupported(false);
        setTab('changes');
      }
    },
    [client, projectId],
  );

  // Start and project change: everything starts over.
  useEffect(() => {
    generation.current++;
    repoRef.current = '';
    setError('');
    setNotice('');
    setMessage('');
    setLog(null);
    setRefs(null);
    setBranches(null);
    setRefsOpen(false);
    void pickRepo().then((chosen) => loadStatus(chosen));
  }, [pickRepo, loadStatus]);

  useEffect(() => {
    if (tab === 'history' && historySupported && log === null) void loadLog(repo);
  }, [tab, historySupported, log, repo, loadLog]);

  const refresh = async () => {
    const before = repoRef.current;
    const chosen = await pickRepo();
    const changed = chosen !== before;
    if (changed) {
      generation.current++;
      setLog(null); // the history effect loads the new repository's when its tab is open
    }
    if (tab === 'history' && historySupported) {
      if (!changed) await loadLog(chosen);
    } else await loadStatus(chosen);
  };

  const switchRepo = (next: string) => {
    generation.current++;
    repoRef.current = next;
    setRepo(next);
    setError('');
    setNotice('');
    setMessage('');
    setLog(null);
    void loadStatus(next);
  };

  const runGitOp = async (name: string, call: () => Promise<GitOpResult | null | undefined>, after?: () => void) => {
    if (busy) return;
    setBusy(name);
    setError('');
    setNotice('');
    try {
      const outcome = opOutcome(await call(), labels.gitOpFailed);
      if (outcome.ok) {
        setNotice(outcome.notice);
        after?.();
      } else setError(outcome.error);
    } catch (e) {
      setError(gitErrorText(e) || labels.gitOpFailed);
    } finally {
      setBusy(null);
      // Even a failed pull or checkout may have changed files: open diff tabs read theirs again.
      announceGitChange(client, projectId);
      await loadStatus(repoRef.current);
    }
  };

  const r = repoArg(repo);
  const stageAll = () => runGitOp('stage', () => client.gitStage<GitOpResult>(projectId, undefined, r));
  const unstageAll = () => runGitOp('unstage', () => client.gitUnstage<GitOpResult>(projectId, undefined, r));
  const stageOne = (e: GitStatusEntry) => runGitOp('stage', () => client.gitStage<GitOpResult>(projectId, [joinRepoPath(repo, e.file)], r));
  const unstageOne = (e: GitStatusEntry) => runGitOp('unstage', () => client.gitUnstage<GitOpResult>(projectId, [joinRepoPath(repo, e.file)], r));
  const commit = () => {
    const text = messageRef.current.trim();
    if (!text) return;
    void runGitOp('commit', () => client.gitCommit<GitOpResult>(projectId, text, r), () => {
      setMessage('');
      if (log !== null) void loadLog(repoRef.current);
    });
  };
  const checkout = (name: string, create: boolean) =>
    runGitOp('checkout', () => client.gitCheckout<GitOpResult>(projectId, name, create, r), () => {
      if (log !== null) void loadLog(repoRef.current);
    });

  const aiMessage = async () => {
    if (aiBusy) return;
    setAiBusy(true);
    setError('');
    try {
      const answer = await client.gitCommitMessage<{ message?: string; error?: string }>(projectId, r, labels.lang);
      const text = String(answer?.message ?? '').trim();
      if (text) setMessage(text);
      else setError(answer?.error || labels.gitOpFailed);
    } catch (e) {
      if (isNodeTooOld(e)) {
        setAiSupported(false);
        setError(labels.gitNodeTooOld);
      } else setError(errorLabel(labels, e));
    } finally {
      setAiBusy(false);
    }
  };

  const fetchRemote = async () => {
    if (busy) return;
    setBusy('fetch');
    setError('');
    setNotice('');
    try {
      const answer = await client.gitFetch<GitOpResult>(projectId, r);
      if (answer?.error && isNodeTooOld(answer.error)) {
        setFetchSupported(false);
        setError(labels.gitNodeTooOld);
      } else if (answer?.ok === false || answer?.error) setError(answer.error || labels.gitOpFailed);
      else setNotice(labels.gitFetchDone);
    } catch (e) {
      if (isNodeTooOld(e)) {
        setFetchSupported(false);
        setError(labels.gitNodeTooOld);
      } else setError(gitErrorText(e) || labels.gitOpFailed);
    } finally {
      setBusy(null);
      await loadStatus(repoRef.current);
    }
  };

  const entries = status?.entries ?? [];
  const current = refs ? refs.current : branches?.current;
  const detached = refs ? refs.detached : branches?.detached;
  const branchText = detached ? `${labels.gitDetached} ${current ?? ''}`.trim() : current || labels.gitBranch;
  const disabled = busy !== null;
  const askCheckout = (name: string) => {
    if (disabled || name === current) return;
    setConfirmRef(name);
  };

  return (
    <div className="cq-git" data-testid="git-panel" data-busy={busy ?? undefined}>
      <div className="cq-git-bar">
        <Icon name="git" size={15} />
        <strong style={{ flex: repos && repos.length > 0 ? undefined : 1 }}>{labels.gitTitle}</strong>
        {repos && repos.length > 0 && (
          <select aria-label={labels.gitRepo} title={labels.gitRepo} value={repo} onChange={(e) => switchRepo(e.target.value)} data-testid="git-repo">
            {repos.map((x) => (
              <option key={x.path} value={x.path}>
                {repoOptionLabel(x)}
              </option>
            ))}
          </select>
        )}
        {busy && <span className="cq-muted">…</span>}
        <button type="button" className="cq-btn cq-ghost cq-small" title={labels.changesRefresh} aria-label={labels.changesRefresh} onClick={() => void refresh()} data-action="refresh">
          <Icon name="refresh" size={14} />
        </button>
      </div>
      <div className="cq-git-bar">
        <button type="button" className="cq-git-branch" onClick={() => setRefsOpen((v) => !v)} aria-expanded={refsOpen} data-testid="git-branch">
          <Icon name="git" size={13} />
          <span>{branchText}</span>
          <Icon name={refsOpen ? 'chevronDown' : 'chevronRight'} size={12} />
        </button>
        <button
          type="button"
          className="cq-btn cq-ghost cq-small"
          disabled={disabled || !fetchSupported}
          title={fetchSupported ? labels.gitRefreshRemote : labels.gitNodeTooOld}
          aria-label={labels.gitRefreshRemote}
          onClick={() => void fetchRemote()}
          data-action="fetch"
        >
          <Icon name="download" size={14} />
        </button>
        <button type="button" className="cq-btn cq-ghost cq-small" disabled={disabled} title={labels.gitBranchNew} aria-label={labels.gitBranchNew} onClick={() => setAskBranch(true)} data-action="new-branch">
          <Icon name="plus" size={14} />
        </button>
      </div>
      {refsOpen && (
        <div className="cq-git-refs" data-testid="git-refs">
          {refs ? (
            <>
              <div className="cq-git-refs-head">{labels.gitRefsLocal}</div>
              {(refs.local ?? []).map((b) => (
                <button key={'l' + b.name} type="button" className={'cq-git-ref' + (b.current ? ' cq-git-ref-current' : '')} disabled={disabled || b.current} onClick={() => askCheckout(b.name)} data-ref={b.name}>
                  <span>{b.current ? '● ' : ''}{b.name}</span>
                  {b.upstream && <span className="cq-git-ref-upstream">{b.upstream}</span>}
                </button>
              ))}
              {(refs.remote ?? []).length > 0 && <div className="cq-git-refs-head">{labels.gitRefsRemote}</div>}
              {(refs.remote ?? []).map((b) => (
                <button key={'r' + b.name} type="button" className="cq-git-ref" disabled={disabled} onClick={() => askCheckout(b.name)} data-ref={b.name}>
                  {b.name}
                </button>
              ))}
              {(refs.tags ?? []).length > 0 && <div className="cq-git-refs-head">{labels.gitRefsTags}</div>}
              {(refs.tags ?? []).map((t) => (
                <button key={'t' + t.name} type="button" className="cq-git-ref" disabled={disabled} title={`${t.name} @ ${t.target ?? ''}`} onClick={() => askCheckout(t.name)} data-ref={t.name}>
                  {t.name}
                </button>
              ))}
            </>
          ) : (
            (branches?.branches ?? []).map((name) => (
              <button key={name} type="button" className={'cq-git-ref' + (name === current ? ' cq-git-ref-current' : '')} disabled={disabled || name === current} onClick={() => askCheckout(name)} data-ref={name}>
                {name === current ? '● ' : ''}
                {name}
              </button>
            ))
          )}
        </div>
      )}
      <div className="cq-git-tabs" role="tablist">
        <button type="button" role="tab" aria-selected={tab === 'changes'} className={'cq-git-tab' + (tab === 'changes' ? ' cq-git-tab-active' : '')} onClick={() => setTab('changes')} data-tab="changes">
          {labels.gitChanges} {entries.length > 0 ? entries.length : ''}
        </button>
        {historySupported && (
          <button type="button" role="tab" aria-selected={tab === 'history'} className={'cq-git-tab' + (tab === 'history' ? ' cq-git-tab-active' : '')} onClick={() => setTab('history')} data-tab="history">
            {labels.gitHistory}
          </button>
        )}
      </div>
      {tab === 'changes' && (
        <div className="cq-git-commit">
          <textarea
            placeholder={labels.gitCommitMessage}
            aria-label={labels.gitCommitMessage}
            ref={placeMessageBox}
            onChange={(e) => {
              messageRef.current = e.target.value;
              // Asked only when it turns: a same-value update can still run the whole panel once.
              const has = e.target.value.trim() !== '';
              if (has !== hasMessage) setHasMessage(has);
            }}
            data-testid="git-message"
            rows={2}
          />
          <div className="cq-git-actions">
            {aiSupported && (
              <button type="button" className="cq-btn cq-small" disabled={aiBusy || disabled} onClick={() => void aiMessage()} data-action="ai-message">
                {aiBusy ? '…' : labels.gitAiMessage}
              </button>
            )}
            <button type="button" className="cq-btn cq-primary cq-small" disabled={disabled || !hasMessage} onClick={commit} data-action="commit">
              {busy === 'commit' ? '…' : labels.gitCommit}
            </button>
            <button type="button" className="cq-btn cq-small" disabled={disabled} onClick={() => void runGitOp('pull', () => client.gitPull<GitOpResult>(projectId, r))} data-action="pull">
              {busy === 'pull' ? '…' : labels.gitPull}
            </button>
            <button type="button" className="cq-btn cq-small" disabled={disabled} onClick={() => void runGitOp('push', () => client.gitPush<GitOpResult>(projectId, r))} data-action="push">
              {busy === 'push' ? '…' : labels.gitPush}
            </button>
          </div>
          <div className="cq-git-actions">
            <button type="button" className="cq-btn cq-ghost cq-small" disabled={disabled} onClick={() => void stageAll()} data-action="stage-all">
              {labels.gitStageAll}
            </button>
            <button type="button" className="cq-btn cq-ghost cq-small" disabled={disabled} onClick={() => void unstageAll()} data-action="unstage-all">
              {labels.gitUnstageAll}
            </button>
          </div>
        </div>
      )}
      {error && <div className="cq-git-line cq-git-error" data-testid="git-error">{error}</div>}
      {notice && <div className="cq-git-line cq-git-notice" data-testid="git-notice">{notice}</div>}
      <div className="cq-git-list" data-testid={tab === 'changes' ? 'git-changes' : 'git-history'}>
        {tab === 'changes' ? (
          status === null ? (
            <div className="cq-git-empty">…</div>
          ) : status.error ? (
            <div className="cq-git-empty cq-git-error">{status.error.includes('不是 git 仓库') ? labels.gitNotRepo : status.error}</div>
          ) : entries.length === 0 ? (
            <div className="cq-git-empty">{labels.gitClean}</div>
          ) : (
            entries.map((e) => {
              const full = joinRepoPath(repo, e.file);
              return (
                <div
                  key={e.file}
                  className={'cq-git-row' + (activePath === full ? ' cq-git-row-active' : '')}
                  onClick={() => onOpenDiff(full, repo)}
                  data-file={e.file}
                  data-status={e.status}
                >
                  <span className="cq-git-code">{e.status}</span>
                  <span className="cq-git-path" title={e.file}>
                    <bdi>{e.file}</bdi>
                  </span>
                  <button
                    type="button"
                    className="cq-git-mini"
                    disabled={disabled || !canStage(e)}
                    title={labels.gitStage}
                    aria-label={labels.gitStage}
                    onClick={(ev) => {
                      ev.stopPropagation();
                      void stageOne(e);
                    }}
                    data-action="stage"
                  >
                    +
                  </button>
                  <button
                    type="button"
                    className="cq-git-mini"
                    disabled={disabled || !canUnstage(e)}
                    title={labels.gitUnstage}
                    aria-label={labels.gitUnstage}
                    onClick={(ev) => {
                      ev.stopPropagation();
                      void unstageOne(e);
                    }}
                    data-action="unstage"
                  >
                    −
                  </button>
                </div>
              );
            })
          )
        ) : log === null ? (
          <div className="cq-git-empty">…</div>
        ) : log.error ? (
          <div className="cq-git-empty cq-git-error">{log.error}</div>
        ) : (log.commits ?? []).length === 0 ? (
          <div className="cq-git-empty">{labels.gitHistoryEmpty}</div>
        ) : (
          <ul ref={historyRef} className="cq-git-commits" aria-label={labels.gitHistory} onKeyDown={(e) => rovingKey(e.currentTarget, e)} onFocus={(e) => rovingFocus(e.currentTarget, e.target)}>
            {(log.commits ?? []).map((c) => (
              <li key={c.hash}>
                <button type="button" className="cq-git-commit-row" onClick={() => onOpenCommit(c.hash, repo)} data-hash={c.hash}>
                  <span className="cq-git-commit-line">
                    <span className="cq-git-hash">{shortHash(c.hash)}</span>
                    <span className="cq-git-subject">{c.subject}</span>
                  </span>
                  <span className="cq-git-meta">
                    {c.author} · {formatCommitDate(c.date)}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
      {askBranch && (
        <PromptDialog
          title={labels.gitBranchNew}
          label={labels.gitBranchName}
          placeholder="feature/xxx"
          icon="git"
          onClose={() => setAskBranch(false)}
          onConfirm={(name) => {
            setAskBranch(false);
            void checkout(name, true);
          }}
        />
      )}
      {confirmRef !== null && (
        <ConfirmDialog
          title={labels.gitBranch}
          icon="git"
          message={formatLabel(labels.gitConfirmRef, { name: confirmRef })}
          confirmText={labels.gitBranch}
          onClose={() => setConfirmRef(null)}
          onConfirm={() => {
            const name = confirmRef;
            setConfirmRef(null);
            void checkout(name, false);
          }}
        />
      )}
    </div>
  );
}
