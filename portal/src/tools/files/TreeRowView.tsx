// One row of the tree, redrawn only when what it shows changes: scrolling mounts the rows that come into
// view and leaves the others alone.

import { memo, type DragEvent, type MouseEvent } from 'react';
import { fileIconFor } from '../../ui/common';
import { Icon } from '../../ui/widgets';
import type { TreeEntry, TreeRow } from './treeModel';

/** Row height in pixels. */
export const TREE_ROW_HEIGHT = 24;

/** What a row reports; the object stays the same for the tree's life. */
export interface RowHandlers {
  click(e: MouseEvent, entry: TreeEntry): void;
  menu(e: MouseEvent, entry: TreeEntry): void;
  dragStart(e: DragEvent, entry: TreeEntry): void;
  dragOver(e: DragEvent, dir: string): void;
  dragLeave(e: DragEvent): void;
  drop(e: DragEvent, dir: string): void;
}

export interface TreeRowViewProps {
  row: TreeRow;
  index: number;
  /** The id the tree's aria-activedescendant names. */
  id: string;
  selected: boolean;
  /** The row the tree's keys act on. */
  focused: boolean;
  /** The file of the active tab. */
  current: boolean;
  expanded: boolean;
  dropTarget: boolean;
  emptyText: string;
  handlers: RowHandlers;
}

export const TreeRowView = memo(function TreeRowView({ row, index, id, selected, focused, current, expanded, dropTarget, emptyText, handlers }: TreeRowViewProps) {
  const top = index * TREE_ROW_HEIGHT;
  if (row.kind !== 'entry') {
    return (
      <div className="ft-hint-row" role="none" style={{ top, paddingLeft: 10 + 14 * row.depth }}>
        {row.kind === 'loading' ? '…' : emptyText}
      </div>
    );
  }
  const { entry, depth } = row;
  const isDir = entry.type === 'dir';
  const icon = isDir ? { name: expanded ? 'folderOpen' : 'folder', color: 'var(--vy-primary)' } : fileIconFor(entry.name);
  const classes = ['ft-row'];
  if (selected) classes.push('ft-selected');
  if (current) classes.push('ft-open');
  if (dropTarget) classes.push('ft-drop');
  if (focused) classes.push('ft-focus');
  return (
    <div
      id={id}
      role="treeitem"
      aria-selected={selected}
      aria-expanded={isDir ? expanded : undefined}
      aria-level={depth + 1}
      aria-setsize={row.size}
      aria-posinset={row.pos}
      className={classes.join(' ')}
      data-path={entry.path}
      data-type={entry.type}
      style={{ top, paddingLeft: 8 + 14 * depth }}
      title={isDir ? entry.name : entry.path}
      draggable
      onClick={(e) => handlers.click(e, entry)}
      onContextMenu={(e) => handlers.menu(e, entry)}
      onDragStart={(e) => handlers.dragStart(e, entry)}
      onDragOver={isDir ? (e) => handlers.dragOver(e, entry.path) : undefined}
      onDragLeave={isDir ? handlers.dragLeave : undefined}
      onDrop={isDir ? (e) => handlers.drop(e, entry.path) : undefined}
    >
      <span className="ft-caret">{isDir && <Icon name={expanded ? 'chevronDown' : 'chevronRight'} size={12} />}</span>
      <Icon name={icon.name} size={14} style={icon.color ? { color: icon.color } : undefined} />
      <span className="ft-name">{entry.name}</span>
    </div>
  );
});
