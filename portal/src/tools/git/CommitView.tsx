import { useEffect, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { errorLabel, useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import { DiffView } from './DiffView';
import { commitStatusWord, formatCommitDate, joinRepoPath, repoArg, shortHash } from './gitModel';
import './git.css';

export interface CommitViewProps {
  client: NodeClient;
  projectId: string;
  hash: string;
  repoPath?: string;
  maximized?: boolean;
  onToggleMaximize?: () => void;
}

interface ShowAnswer {
  commit?: { short?: string; subject?: string; author?: string; date?: string } | null;
  files?: Array<{ file: string; status?: string }>;
  diff?: string;
  truncated?: boolean;
  error?: string;
}

/** One commit: its head, its files and the diff of all of them or of one. */
export function CommitView({ client, projectId, hash, repoPath = '', maximized = false, onToggleMaximize }: CommitViewProps) {
  const labels = useLabels();
  const [file, setFile] = useState<string | null>(null);
  const [answer, setAnswer] = useState<ShowAnswer | null>(null);
  // The file list of the whole commit stays while one file's diff is shown.
  const [files, setFiles] = useState<ShowAnswer['files']>([]);
  const generation = useRef(0);

  useEffect(() => {
    const gen = ++generation.current;
    setAnswer(null);
    const path = file === null ? undefined : joinRepoPath(repoPath, file);
    Promise.resolve()
      .then(() => client.gitShow<ShowAnswer>(projectId, hash, path, repoArg(repoPath)))
      .then(
        (a) => a ?? {},
        (e) => ({ error: errorLabel(labels, e) }) as ShowAnswer,
      )
      .then((a) => {
        if (gen !== generation.current) return;
        setAnswer(a);
        if (file === null && a.files) setFiles(a.files);
      });
  }, [client, projectId, hash, repoPath, file]);

  const head = answer?.commit;
  return (
    <div className="cq-git-view" data-testid="commit-view">
      <div className="cq-git-view-bar">
        <Icon name="git" size={14} />
        <span className="cq-git-view-title">
          <span className="cq-git-hash">{shortHash(hash, head?.short)}</span>
          {head?.subject}
        </span>
        {onToggleMaximize && (
          <button type="button" className="cq-btn cq-ghost cq-small" title={labels.maximize} aria-label={labels.maximize} onClick={onToggleMaximize}>
            <Icon name={maximized ? 'collapse' : 'expand'} size={14} />
          </button>
        )}
      </div>
      <div className="cq-git-view-body">
        {head && (
          <div className="cq-commit-head">
            <div className="cq-git-subject">{head.subject}</div>
            <div className="cq-git-meta">
              {head.author} · {formatCommitDate(head.date)}
            </div>
          </div>
        )}
        {(files ?? []).length > 0 && (
          <div className="cq-commit-files">
            <button type="button" className={'cq-commit-file' + (file === null ? ' cq-commit-file-active' : '')} onClick={() => setFile(null)} data-file="">
              {labels.gitCommitAllFiles} ({(files ?? []).length})
            </button>
            {(files ?? []).map((f) => (
              <button key={f.file} type="button" className={'cq-commit-file' + (file === f.file ? ' cq-commit-file-active' : '')} title={f.file} onClick={() => setFile(f.file)} data-file={f.file}>
                <span className="cq-commit-word">{commitStatusWord(f.status, labels)}</span>
                {f.file}
              </button>
            ))}
          </div>
        )}
        {answer === null ? (
          <div className="cq-git-empty">…</div>
        ) : answer.error ? (
          <div className="cq-git-line cq-git-error">{answer.error}</div>
        ) : (
          <>
            {answer.truncated && <div className="cq-git-line cq-muted">{labels.fileTruncated}</div>}
            {answer.diff ? <DiffView diff={answer.diff} hideFileMeta={file !== null} /> : <div className="cq-git-empty">{labels.gitNoDiff}</div>}
          </>
        )}
      </div>
    </div>
  );
}
