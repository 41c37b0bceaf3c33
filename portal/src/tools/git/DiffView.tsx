import { memo, useMemo, type ReactNode } from 'react';
import { parseUnifiedDiff, splitRows, type DiffFile, type DiffLine } from './diff';
import './git.css';

export interface DiffViewProps {
  diff: string;
  /** "split" for side by side; anything else is unified. */
  layout?: string;
  hideFileMeta?: boolean;
}

const SIGN: Record<string, string> = { add: '+', del: '−', ctx: ' ' };
const ROW_CLASS: Record<string, string> = { add: 'cq-diff-add', del: 'cq-diff-del', hunk: 'cq-diff-hunk', meta: 'cq-diff-meta', ctx: 'cq-diff-ctx' };

// The diff is the repository's text: it is only ever placed as text nodes, never as markup.
function markedText(line: DiffLine): ReactNode {
  if (!line.marks?.length) return line.text;
  const parts: ReactNode[] = [];
  let at = 0;
  for (const [start, end] of line.marks) {
    if (start > at) parts.push(line.text.slice(at, start));
    parts.push(
      <mark key={start} className="cq-diff-mark">
        {line.text.slice(start, end)}
      </mark>,
    );
    at = end;
  }
  if (at < line.text.length) parts.push(line.text.slice(at));
  return parts;
}

const visible = (line: DiffLine, hideFileMeta: boolean) => !(hideFileMeta && line.kind === 'meta' && !line.text.startsWith('\\'));

function UnifiedRows({ file, hideFileMeta }: { file: DiffFile; hideFileMeta: boolean }) {
  return (
    <>
      {file.lines.map((line, i) =>
        !visible(line, hideFileMeta) ? null : line.kind === 'hunk' || line.kind === 'meta' ? (
          <div key={i} className={'cq-diff-row ' + ROW_CLASS[line.kind]}>
            <span className="cq-diff-no" />
            <span className="cq-diff-no" />
            <span className="cq-diff-text cq-diff-wide">{line.text}</span>
          </div>
        ) : (
          <div key={i} className={'cq-diff-row ' + ROW_CLASS[line.kind]}>
            <span className="cq-diff-no">{line.oldNo ?? ''}</span>
            <span className="cq-diff-no">{line.newNo ?? ''}</span>
            <span className="cq-diff-text">
              <span className="cq-diff-sign">{SIGN[line.kind]}</span>
              {markedText(line)}
            </span>
          </div>
        ),
      )}
    </>
  );
}

function SplitCell({ line, side }: { line: DiffLine | null; side: 'old' | 'new' }) {
  if (!line) return <div className="cq-diff-cell cq-diff-empty" />;
  const kind = line.kind === 'ctx' ? 'cq-diff-ctx' : ROW_CLASS[line.kind];
  return (
    <div className={'cq-diff-cell ' + kind}>
      <span className="cq-diff-no">{side === 'old' ? line.oldNo ?? '' : line.newNo ?? ''}</span>
      <span className="cq-diff-text">{markedText(line)}</span>
    </div>
  );
}

function SplitRows({ file, hideFileMeta }: { file: DiffFile; hideFileMeta: boolean }) {
  const rows = useMemo(() => splitRows(file), [file]);
  return (
    <>
      {rows.map((row, i) =>
        row.kind === 'full' ? (
          visible(row.line, hideFileMeta) ? (
            <div key={i} className={'cq-diff-split-full ' + ROW_CLASS[row.line.kind]}>
              <span className="cq-diff-text">{row.line.text}</span>
            </div>
          ) : null
        ) : (
          <div key={i} className="cq-diff-split-row">
            <SplitCell line={row.left} side="old" />
            <SplitCell line={row.right} side="new" />
          </div>
        ),
      )}
    </>
  );
}

function Counts({ added, removed }: { added: number; removed: number }) {
  return (
    <span className="cq-diff-counts">
      {added > 0 && <span className="cq-diff-count-add">+{added}</span>}
      {removed > 0 && <span className="cq-diff-count-del">−{removed}</span>}
    </span>
  );
}

/** A unified diff shown unified or side by side. */
export const DiffView = memo(function DiffView({ diff, layout, hideFileMeta = false }: DiffViewProps) {
  const files = useMemo(() => parseUnifiedDiff(diff), [diff]);
  const split = layout === 'split';
  const many = files.length > 1;
  const added = many ? files.reduce((n, f) => n + f.added, 0) : 0;
  const removed = many ? files.reduce((n, f) => n + f.removed, 0) : 0;
  return (
    <div className={'cq-diff' + (split ? ' cq-diff-split' : ' cq-diff-unified')} data-testid="diff-view">
      {many && (
        <div className="cq-diff-summary">
          <Counts added={added} removed={removed} />
        </div>
      )}
      {files.map((file, i) => (
        <div key={i} className="cq-diff-file" data-path={file.path}>
          {many && !hideFileMeta && (
            <div className="cq-diff-file-head">
              <span className="cq-diff-file-path">{file.path || '—'}</span>
              <Counts added={file.added} removed={file.removed} />
            </div>
          )}
          <div className="cq-diff-body">
            {split ? <SplitRows file={file} hideFileMeta={hideFileMeta} /> : <UnifiedRows file={file} hideFileMeta={hideFileMeta} />}
          </div>
        </div>
      ))}
    </div>
  );
});
