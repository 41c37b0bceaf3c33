import { memo, useEffect, useMemo, useState, type ReactNode } from 'react';
import { parseUnifiedDiff, splitRows, type DiffFile, type DiffLine, type SplitRow } from './diff';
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

function UnifiedRows({ file, shown, hideFileMeta }: { file: DiffFile; shown: number; hideFileMeta: boolean }) {
  const lines = shown < file.lines.length ? file.lines.slice(0, shown) : file.lines;
  return (
    <>
      {lines.map((line, i) =>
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

function SplitRows({ rows: all, shown, hideFileMeta }: { rows: SplitRow[]; shown: number; hideFileMeta: boolean }) {
  const rows = shown < all.length ? all.slice(0, shown) : all;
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

// A long diff is drawn in steps: the first rows at once, the rest a batch per frame, so opening a
// 50,000-line diff never freezes the page; rows already drawn are kept as they are.
export const FIRST_ROWS = 1500;
const ROWS_PER_STEP = 3000;

const FileBlock = memo(function FileBlock({
  file,
  rows,
  shown,
  many,
  hideFileMeta,
}: {
  file: DiffFile;
  rows: SplitRow[] | null;
  shown: number;
  many: boolean;
  hideFileMeta: boolean;
}) {
  return (
    <div className="cq-diff-file" data-path={file.path}>
      {many && !hideFileMeta && (
        <div className="cq-diff-file-head">
          <span className="cq-diff-file-path">{file.path || '—'}</span>
          <Counts added={file.added} removed={file.removed} />
        </div>
      )}
      <div className="cq-diff-body">
        {rows ? <SplitRows rows={rows} shown={shown} hideFileMeta={hideFileMeta} /> : <UnifiedRows file={file} shown={shown} hideFileMeta={hideFileMeta} />}
      </div>
    </div>
  );
});

/** A unified diff shown unified or side by side. */
export const DiffView = memo(function DiffView({ diff, layout, hideFileMeta = false }: DiffViewProps) {
  const files = useMemo(() => parseUnifiedDiff(diff), [diff]);
  const split = layout === 'split';
  const rows = useMemo(() => (split ? files.map((f) => splitRows(f)) : null), [files, split]);
  const total = rows ? rows.reduce((n, r) => n + r.length, 0) : files.reduce((n, f) => n + f.lines.length, 0);
  const [budget, setBudget] = useState(FIRST_ROWS);
  useEffect(() => setBudget(FIRST_ROWS), [files, split]);
  useEffect(() => {
    if (budget >= total) return;
    const frame = requestAnimationFrame(() => setBudget((b) => b + ROWS_PER_STEP));
    return () => cancelAnimationFrame(frame);
  }, [budget, total]);

  const many = files.length > 1;
  const added = many ? files.reduce((n, f) => n + f.added, 0) : 0;
  const removed = many ? files.reduce((n, f) => n + f.removed, 0) : 0;
  let left = budget;
  return (
    <div className={'cq-diff' + (split ? ' cq-diff-split' : ' cq-diff-unified')} data-testid="diff-view" data-complete={budget >= total ? 'true' : 'false'}>
      {many && (
        <div className="cq-diff-summary">
          <Counts added={added} removed={removed} />
        </div>
      )}
      {files.map((file, i) => {
        if (left <= 0) return null;
        const count = rows ? rows[i].length : file.lines.length;
        const shown = Math.min(count, left);
        left -= count;
        return <FileBlock key={i} file={file} rows={rows ? rows[i] : null} shown={shown} many={many} hideFileMeta={hideFileMeta} />;
      })}
    </div>
  );
});
