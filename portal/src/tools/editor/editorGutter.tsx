// The source editor's gutter for the rows in view: line numbers (a collapsed block shows its last line's)
// and the fold buttons of the lines that head a block. Drawn from a short summary of those rows, so a key
// that changes none of them (most keys) leaves the gutter alone.

import { memo } from 'react';
import type { ConsoleLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets';
import { LINE_HEIGHT, PAD_TOP } from './editorMetrics';
import type { DisplayRow } from './folds';

export interface GutterHost {
  firstRow: number;
  lastRow: number;
  rows: DisplayRow[] | null;
  ends: number[] | null;
  lines: string[] | null;
  foldsShown: boolean;
}

/** One row of the gutter: its line number, and whether it heads a block that folds (open or collapsed). */
export interface GutterMark {
  number: number;
  folded: boolean;
  fold: 'none' | 'open' | 'collapsed';
  /** The line a fold button folds (its row's own line). */
  line: number;
}

export function gutterMarks({ firstRow, lastRow, rows, ends, lines, foldsShown }: GutterHost): GutterMark[] {
  const marks: GutterMark[] = [];
  for (let i = firstRow; i < lastRow; i++) {
    const row: DisplayRow | undefined = rows
      ? rows[i]
      : ends && lines
        ? { kind: 'line', line: i, text: lines[i], canFold: ends[i] > i, collapsed: false }
        : undefined;
    const number = row ? (row.kind === 'line' ? row.line + 1 : row.last + 1) : i + 1;
    const fold = foldsShown && row?.kind === 'line' && row.canFold ? (row.collapsed ? 'collapsed' : 'open') : 'none';
    marks.push({ number, folded: row?.kind === 'fold', fold, line: row?.kind === 'line' ? row.line : -1 });
  }
  return marks;
}

/** The same marks: what the gutter shows would not change. */
export function sameMarks(a: readonly GutterMark[], b: readonly GutterMark[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    if (x.number !== y.number || x.folded !== y.folded || x.fold !== y.fold || x.line !== y.line) return false;
  }
  return true;
}

interface GutterProps {
  firstRow: number;
  marks: readonly GutterMark[];
  width: number;
  labels: Readonly<ConsoleLabels>;
  /** Folds or unfolds the block headed by a line (stable across renders). */
  onToggle: (line: number) => void;
}

function GutterImpl({ firstRow, marks, width, labels, onToggle }: GutterProps) {
  const numbers: JSX.Element[] = [];
  const buttons: JSX.Element[] = [];
  marks.forEach((mark, k) => {
    const i = firstRow + k;
    const top = PAD_TOP + i * LINE_HEIGHT;
    numbers.push(
      <div key={i} className={mark.folded ? 'cq-gutter-num cq-gutter-fold' : 'cq-gutter-num'} style={{ top }}>
        {mark.number}
      </div>,
    );
    if (mark.fold === 'none') return;
    const collapsed = mark.fold === 'collapsed';
    const label = collapsed ? labels.foldExpand : labels.foldCollapse;
    buttons.push(
      <button
        key={'f' + i}
        type="button"
        className={collapsed ? 'cq-fold-btn cq-fold-btn-on' : 'cq-fold-btn'}
        style={{ top }}
        title={label}
        aria-label={label}
        aria-expanded={!collapsed}
        tabIndex={-1}
        onMouseDown={(e) => e.preventDefault()}
        onClick={() => onToggle(mark.line)}
      >
        <Icon name={collapsed ? 'chevronRight' : 'chevronDown'} size={12} />
      </button>,
    );
  });
  return (
    <>
      <div className="cq-gutter" style={{ width }} aria-hidden="true">
        <div className="cq-gutter-inner">{numbers}</div>
      </div>
      {buttons.length > 0 && (
        <div className="cq-fold-col" style={{ left: width - 16 }}>
          <div className="cq-gutter-inner">{buttons}</div>
        </div>
      )}
    </>
  );
}

export const EditorGutter = memo(
  GutterImpl,
  (a, b) => a.firstRow === b.firstRow && a.width === b.width && a.labels === b.labels && a.onToggle === b.onToggle && sameMarks(a.marks, b.marks),
);
