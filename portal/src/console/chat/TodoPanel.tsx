import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent } from 'react';
import { formatLabel, useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import type { TodoState } from '../timeline/types';
import { clampTodoPosition, isDrag, readTodoPosition, storeTodoPosition, type Point } from './todoPosition';

const CORNER_MARGIN = 12;

interface Drag {
  pointerId: number;
  startX: number;
  startY: number;
  from: Point;
  moved: boolean;
}

/** The agent's to-do list, floating over the chat; it can be dragged and remembers where it was left. */
export const TodoPanel = memo(function TodoPanel({ state }: { state: TodoState | null }) {
  const labels = useLabels();
  const todos = state?.todos ?? [];
  const [collapsed, setCollapsed] = useState(false);
  const [pos, setPos] = useState<Point | null>(null);
  const [dragging, setDragging] = useState(false);
  const panelRef = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const suppressClick = useRef(false);
  const hadItems = useRef(false);

  // A list that appears opens.
  useEffect(() => {
    const has = todos.length > 0;
    if (has && !hadItems.current) setCollapsed(false);
    hadItems.current = has;
  }, [todos.length]);

  const place = useCallback((wanted: Point | null) => {
    const panel = panelRef.current;
    const area = panel?.parentElement;
    if (!panel || !area) return null;
    const size = { width: panel.offsetWidth, height: panel.offsetHeight };
    const box = { width: area.clientWidth, height: area.clientHeight };
    const target = wanted ?? { x: box.width - size.width - CORNER_MARGIN, y: CORNER_MARGIN };
    return clampTodoPosition(target, box, size);
  }, []);

  const shown = todos.length > 0;
  useLayoutEffect(() => {
    if (!shown) return;
    const apply = () => setPos(place(readTodoPosition()));
    apply();
    window.addEventListener('resize', apply);
    return () => window.removeEventListener('resize', apply);
  }, [shown, collapsed, place]);

  if (!shown) return null;

  const done = todos.filter((t) => t.status === 'done').length;
  const live = todos.some((t) => t.status === 'in_progress');

  const onPointerDown = (e: PointerEvent) => {
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    drag.current = { pointerId: e.pointerId, startX: e.clientX, startY: e.clientY, from: pos ?? { x: 0, y: 0 }, moved: false };
    (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
  };
  const onPointerMove = (e: PointerEvent) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    const dx = e.clientX - d.startX;
    const dy = e.clientY - d.startY;
    if (!d.moved && !isDrag(dx, dy)) return;
    if (!d.moved) setDragging(true);
    d.moved = true;
    setPos(place({ x: d.from.x + dx, y: d.from.y + dy }));
  };
  const onPointerUp = (e: PointerEvent) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    drag.current = null;
    if (d.moved) {
      setDragging(false);
      suppressClick.current = true;
      const last = place({ x: d.from.x + e.clientX - d.startX, y: d.from.y + e.clientY - d.startY });
      if (last) storeTodoPosition(last);
    }
  };
  const toggle = () => {
    // The click that ends a drag is not a toggle.
    if (suppressClick.current) {
      suppressClick.current = false;
      return;
    }
    setCollapsed((v) => !v);
  };

  return (
    <div
      ref={panelRef}
      className={'cq-todo' + (collapsed ? ' cq-collapsed' : '') + (dragging ? ' cq-dragging' : '')}
      style={pos ? { left: pos.x, top: pos.y } : { right: CORNER_MARGIN, top: CORNER_MARGIN }}
      data-testid="todo-panel"
    >
      <button
        type="button"
        className="cq-todo-head"
        title={collapsed ? labels.todoExpand : labels.todoCollapse}
        aria-expanded={!collapsed}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={() => {
          drag.current = null;
          setDragging(false);
        }}
        onClick={toggle}
      >
        <Icon name="check" size={14} />
        <span className="cq-todo-title">{labels.todoTitle}</span>
        <span className="cq-muted">{formatLabel(labels.todoProgress, { done, total: todos.length })}</span>
        {live && <span className="cq-live-dot" aria-hidden="true" />}
        <Icon name={collapsed ? 'chevronRight' : 'chevronDown'} size={12} />
      </button>
      {!collapsed && (
        <>
          <ol className="cq-todo-list">
            {todos.map((t, i) => (
              <li key={i} className={'cq-todo-item cq-todo-' + t.status} data-status={t.status}>
                <span className="cq-todo-mark" aria-hidden="true">
                  {t.status === 'done' ? '✓' : t.status === 'in_progress' ? '●' : ''}
                </span>
                <span>{t.content}</span>
              </li>
            ))}
          </ol>
          <button type="button" className="cq-todo-foot" onClick={() => setCollapsed(true)}>
            {labels.todoCollapse}
          </button>
        </>
      )}
    </div>
  );
});
