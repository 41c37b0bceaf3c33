// The source editor's gutter for the rows in view: line numbers (a collapsed block shows its last line's)
// and the fold buttons of the lines that head a block.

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
  find: { open: boolean };
  labels: ConsoleLabels;
  toggleFold: (head: number) => void;
}

export function gutterRows({ firstRow, lastRow, rows, ends, lines, find, labels, toggleFold }: GutterHost) {
  const gutterItems: JSX.Element[] = [];
  const foldButtons: JSX.Element[] = [];
  for (let i = firstRow; i < lastRow; i++) {
    const row: DisplayRow | undefined = rows
      ? rows[i]
      : ends && lines
        ? { kind: 'line', line: i, text: lines[i], canFold: ends[i] > i, collapsed: false }
        : undefined;
    const number = row ? (row.kind === 'line' ? row.line + 1 : row.last + 1) : i + 1;
    const top = PAD_TOP + i * LINE_HEIGHT;
    gutterItems.push(
      <div key={i} className={row?.kind === 'fold' ? 'cq-gutter-num cq-gutter-fold' : 'cq-gutter-num'} style={{ top }}>
        {number}
      </div>,
    );
    if (row?.kind === 'line' && row.canFold && !find.open) {
      const label = row.collapsed ? labels.foldExpand : labels.foldCollapse;
      foldButtons.push(
        <button
          key={'f' + i}
          type="button"
          className={row.collapsed ? 'cq-fold-btn cq-fold-btn-on' : 'cq-fold-btn'}
          style={{ top }}
          title={label}
          aria-label={label}
          aria-expanded={!row.collapsed}
          tabIndex={-1}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => toggleFold(row.line)}
        >
          <Icon name={row.collapsed ? 'chevronRight' : 'chevronDown'} size={12} />
        </button>,
      );
    }
  }
  return { gutterItems, foldButtons };
}
