import type { CSSProperties, ReactNode } from 'react';
import { cx } from './cx';
import { Tooltip } from './Tooltip';

export interface DataColumn<R> {
  key: string;
  title?: ReactNode;
  /** A longer explanation of the column, shown as a tooltip on its header. */
  titleAttr?: string;
  width?: CSSProperties['width'];
  align?: 'left' | 'center' | 'right';
  className?: string;
  render?: (row: R, index: number) => ReactNode;
}

export interface DataTableProps<R> {
  columns: ReadonlyArray<DataColumn<R>>;
  rows: readonly R[];
  rowKey: (row: R, index: number) => string | number;
  onRowClick?: (row: R) => void;
  rowClassName?: (row: R, index: number) => string | undefined;
  empty?: ReactNode;
  size?: 'sm' | 'md';
  stickyHead?: boolean;
  className?: string;
}

export function DataTable<R>({
  columns,
  rows,
  rowKey,
  onRowClick,
  rowClassName,
  empty,
  size = 'md',
  stickyHead = false,
  className,
}: DataTableProps<R>) {
  if (rows.length === 0 && empty != null) return <div className="cq-empty-hint">{empty}</div>;
  return (
    <div className={cx('cq-table-wrap', className)}>
      <table className={cx('cq-table', 'cq-table-' + size, stickyHead && 'cq-table-sticky')}>
        <thead>
          <tr>
            {columns.map((c) => (
              <th key={c.key} style={c.width !== undefined ? { width: c.width } : undefined} className={cx('cq-align-' + (c.align ?? 'left'), c.className)}>
                {c.titleAttr ? <Tooltip content={c.titleAttr}>{c.title}</Tooltip> : c.title}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row, i) => (
            <tr
              key={rowKey(row, i)}
              className={cx(onRowClick && 'cq-clickable', rowClassName?.(row, i)) || undefined}
              onClick={onRowClick ? () => onRowClick(row) : undefined}
            >
              {columns.map((c) => (
                <td key={c.key} className={cx('cq-align-' + (c.align ?? 'left'), c.className)}>
                  {c.render ? c.render(row, i) : null}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
