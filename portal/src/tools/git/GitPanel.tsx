import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { NodeClient } from '../../lib/node';
import { errorLabel, formatLabel, useLabels } from '../../ui/labels';
import { ConfirmDialog } from '../../ui/widgets/ConfirmDialog';
import { Icon } from '../../ui/widgets/Icon';
import { applyRoving, rovingFocus, rovingKey } from '../../ui/widgets/rovingGrid';
import { useTabRow } from '../../ui/widgets/tabRow';
import { PromptDialog } from '../../ui/common/PromptDialog';
import {
  LOG_SIZE,
  canStage,
  canUnstage,
  chooseRepo,
  entryStatusName,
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
const TABS: readonly Tab[] = ['changes', 'history'];

export function GitPanel({ client, projectId, activePath, onOpenDiff, onOpenCommit }: GitPanelProps) {
  const labels = useLabels();
  // The history is one Tab stop; the arrows walk its commits.
  const historyRef = useRef<HTMLUListElement>(null);
  // So is the list of changes, starting from the file whose diff is in front; Enter opens a diff, Space
  // stages or unstages the file.
  const changesRef = useRef<HTMLUListElement>(null);
  useLayoutEffect(() => {
    if (historyRef.current) applyRoving(historyRef.current, null);
    if (changesRef.current) applyRoving(changesRef.current, changesRef.current.querySelector('.cq-git-row-active'));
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
  // Every load belongs to the generation it started in; a switch of project or repository starts a new
  // one, and an answer that arrives for an older generation is dropped (a slow node may answer the
  // project shown before after the one shown now). The node's calls take no abort signal, so they run on.
  const generation = useRef(0);

  /** The status and then the branches of `forRepo`; nothing is shown once `gen` is over. */
  const loadStatus = useCallback(
    async (forRepo: string, gen: number) => {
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

  /** Lists the repositories and chooses one; null when `gen` ended before the answer came. */
  const pickRepo = useCallback(
    async (gen: number): Promise<string | null> => {
      let list: GitRepo[] | null;
      try {
        const answer = await client.gitRepos<{ repos?: GitRepo[] } | GitRepo[]>(projectId);
        const raw = Array.isArray(answer) ? answer : answer?.repos;
        list = Array.isArray(raw) ? raw.filter((r) => r && typeof r.path === 'string') : [];
      } catch {
        list = null;
      }
      if (gen !== generation.current) return null;
      const chosen = list ? chooseRepo(list, repoRef.current) : '';
      setRepos(list);
      repoRef.current = chosen;
      setRepo(chosen);
      return chosen;
    },
    [client, projectId],
  );

  const loadLog = useCallback(
    async (forRepo: string, gen: number) => {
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
    const gen = ++generation.current;
    repoRef.current = '';
    setError('');
    setNotice('');
    setMessage('');
    setStatus(null);
    setLog(null);
    setRefs(null);
    setBranches(null);
    setRefsOpen(false);
    void pickRepo(gen).then((chosen) => {
      if (chosen !== null) void loadStatus(chosen, gen);
    });
  }, [pickRepo, loadStatus]);

  useEffect(() => {
    if (tab === 'history' && historySupported && log === null) void loadLog(repo, generation.current);
  }, [tab, historySupported, log, repo, loadLog]);

  const refresh = async () => {
    const before = repoRef.current;
    let gen = generation.current;
    const chosen = await pickRepo(gen);
    if (chosen === null) return;
    if (chosen !== before) {
      // Another repository: its status, whichever tab is open (the history effect reads its log).
      gen = ++generation.current;
      setStatus(null);
      setLog(null);
      await loadStatus(chosen, gen);
      return;
    }
    if (tab === 'history' && historySupported) await loadLog(chosen, gen);
    else await loadStatus(chosen, gen);
  };

  const switchRepo = (next: string) => {
    const gen = ++generation.current;
    repoRef.current = next;
    setRepo(next);
    setError('');
    setNotice('');
    setMessage('');
    setStatus(null);
    setLog(null);
    void loadStatus(next, gen);
  };

  // An operation's outcome is shown, and the status read again, only while its project and repository are
  // still the ones shown; the panel takes operations again either way.
  const runGitOp = async (name: string, call: () => Promise<GitOpResult | null | undefined>, after?: () => void) => {
    if (busy) return;
    const gen = generation.current;
    setBusy(name);
    setError('');
    setNotice('');
    try {
      const outcome = opOutcome(await call(), labels.gitOpFailed);
      if (gen !== generation.current) return;
      if (outcome.ok) {
        setNotice(outcome.notice);
        after?.();
      } else setError(outcome.error);
    } catch (e) {
      if (gen === generation.current) setError(gitErrorText(e) || labels.gitOpFailed);
    } finally {
      setBusy(null);
      // Even a failed pull or checkout may have changed files: open diff tabs read theirs again.
      announceGitChange(client, projectId);
      if (gen === generation.current) await loadStatus(repoRef.current, gen);
    }
  };

  const r = repoArg(repo);
  const stageAll = () => runGitOp('stage', () => client.gitStage<GitOpResult>(projectId, undefined, r));
  const unstageAll = () => runGitOp('unstage', () => client.gitUnstage<GitOpResult>(projectId, undefined, r));
  const stageOne = (e: GitStatusEntry) => runGitOp('stage', () => client.gitStage<GitOpResult>(projectId, [joinRepoPath(repo, e.file)], r));
  const unstageOne = (e: GitStatusEntry) => runGitOp('unstage', () => client.gitUnstage<GitOpResult>(projectId, [joinRepoPath(repo, e.file)], r));
  /** Space on a file stages what is not staged yet, else unstages it. */
  const toggleStaged = (e: GitStatusEntry) => {
    if (canStage(e)) void stageOne(e);
    else if (canUnstage(e)) void unstageOne(e);
  };
  const onChangesKey = (ev: KeyboardEvent<HTMLUListElement>) => {
    const open = ev.target instanceof HTMLElement && ev.target.dataset.action === 'open' ? ev.target : null;
    if (open && ev.key === ' ' && !ev.altKey && !ev.ctrlKey && !ev.metaKey && !ev.shiftKey) {
      // Taken from the button, whose own Space would open the diff.
      ev.preventDefault();
      const entry = entries.find((x) => x.file === open.closest<HTMLElement>('[data-file]')?.dataset.file);
      if (entry) toggleStaged(entry);
      return;
    }
    rovingKey(ev.currentTarget, ev);
  };
  const commit = () => {
    const text = messageRef.current.trim();
    if (!text) return;
    void runGitOp('commit', () => client.gitCommit<GitOpResult>(projectId, text, r), () => {
      setMessage('');
      if (log !== null) void loadLog(repoRef.current, generation.current);
    });
  };
  const checkout = (name: string, create: boolean) =>
    runGitOp('checkout', () => client.gitCheckout<GitOpResult>(projectId, name, create, r), () => {
      if (log !== null) void loadLog(repoRef.current, generation.current);
    });

  const aiMessage = async () => {
    if (aiBusy) return;
    const gen = generation.current;
    setAiBusy(true);
    setError('');
    try {
      const answer = await client.gitCommitMessage<{ message?: string; error?: string }>(projectId, r, labels.lang);
      if (gen !== generation.current) return;
      const text = String(answer?.message ?? '').trim();
      if (text) setMessage(text);
      else setError(answer?.error || labels.gitOpFailed);
    } catch (e) {
      if (isNodeTooOld(e)) {
        setAiSupported(false);
        if (gen === generation.current) setError(labels.gitNodeTooOld);
      } else if (gen === generation.current) setError(errorLabel(labels, e));
    } finally {
      setAiBusy(false);
    }
  };

  const fetchRemote = async () => {
    if (busy) return;
    const gen = generation.current;
    setBusy('fetch');
    setError('');
    setNotice('');
    const show = (say: () => void) => gen === generation.current && say();
    try {
      const answer = await client.gitFetch<GitOpResult>(projectId, r);
      if (answer?.error && isNodeTooOld(answer.error)) {
        setFetchSupported(false);
        show(() => setError(labels.gitNodeTooOld));
      } else if (answer?.ok === false || answer?.error) show(() => setError(answer.error || labels.gitOpFailed));
      else show(() => setNotice(labels.gitFetchDone));
    } catch (e) {
      if (isNodeTooOld(e)) {
        setFetchSupported(false);
        show(() => setError(labels.gitNodeTooOld));
      } else show(() => setError(gitErrorText(e) || labels.gitOpFailed));
    } finally {
      setBusy(null);
      if (gen === generation.current) await loadStatus(repoRef.current, gen);
    }
  };

  const entries = status?.entries ?? [];
  const current = refs ? refs.current : branches?.current;
  const detached = refs ? refs.detached : branches?.detached;
  const branchText = detached ? `${labels.gitDetached} ${current ?? ''}`.trim() : current || labels.gitBranch;
  const disabled = busy !== null;
  const tabProps = useTabRow(historySupported ? TABS : TABS.slice(0, 1), tab, setTab);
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
      <div className="cq-git-tabs" role="tablist" aria-label={labels.gitTitle}>
        <button type="button" {...tabProps('changes')} className={'cq-git-tab' + (tab === 'changes' ? ' cq-git-tab-active' : '')} onClick={() => setTab('changes')} data-tab="changes">
          {labels.gitChanges} {entries.length > 0 ? entries.length : ''}
        </button>
        {historySupported && (
          <button type="button" {...tabProps('history')} className={'cq-git-tab' + (tab === 'history' ? ' cq-git-tab-active' : '')} onClick={() => setTab('history')} data-tab="history">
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
            <ul ref={changesRef} className="cq-git-rows" aria-label={labels.gitChanges} onKeyDown={onChangesKey} onFocus={(e) => rovingFocus(e.currentTarget, e.target)}>
              {entries.map((e) => {
                const full = joinRepoPath(repo, e.file);
                const active = activePath === full;
                const statusName = entryStatusName(e, labels);
                const stageName = formatLabel(labels.gitStageFile, { name: e.file });
                const unstageName = formatLabel(labels.gitUnstageFile, { name: e.file });
                // Not disabled but marked so: a button that turns disabled under the keyboard's focus (the
                // panel is busy a moment after each stage) would drop the focus out of the list.
                const noStage = disabled || !canStage(e);
                const noUnstage = disabled || !canUnstage(e);
                return (
                  <li key={e.file} className={'cq-git-row' + (active ? ' cq-git-row-active' : '')} data-file={e.file} data-status={e.status}>
                    <button type="button" className="cq-git-open" aria-current={active || undefined} aria-keyshortcuts="Space" onClick={() => onOpenDiff(full, repo)} data-action="open">
                      <span className="cq-git-code" role="img" aria-label={statusName} title={statusName}>
                        {e.status}
                      </span>
                      <span className="cq-git-path" title={e.file}>
                        <bdi>{e.file}</bdi>
                      </span>
                    </button>
                    <button type="button" className="cq-git-mini" aria-disabled={noStage || undefined} title={stageName} aria-label={stageName} onClick={() => !noStage && void stageOne(e)} data-action="stage">
                      +
                    </button>
                    <button type="button" className="cq-git-mini" aria-disabled={noUnstage || undefined} title={unstageName} aria-label={unstageName} onClick={() => !noUnstage && void unstageOne(e)} data-action="unstage">
                      −
                    </button>
                  </li>
                );
              })}
            </ul>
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
