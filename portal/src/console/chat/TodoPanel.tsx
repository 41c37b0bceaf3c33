import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent } from 'react';
import { formatLabel, useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import type { TodoState } from '../timeline/types';
import {
  clampTodoPosition,
  isDrag,
  laneSide,
  laneX,
  readTodoPosition,
  storeTodoPosition,
  todoDocked,
  type Point,
  type TodoLane,
} from './todoPosition';

const CORNER_MARGIN = 12;
/** The open panel's width (as the style sheet gives it); the docking decision uses it in either state. */
const PANEL_WIDTH = 260;

interface Drag {
  pointerId: number;
  startX: number;
  startY: number;
  from: Point;
  moved: boolean;
}

export interface TodoPanelProps {
  state: TodoState | null;
  /** The strip the floating panel keeps beside the messages (null: none, docked or hidden). */
  onLane?: (lane: TodoLane | null) => void;
}

/**
 * The agent's to-do list. It floats in a lane of its own at the side of the chat, which the messages leave
 * free, so it never covers a message or its buttons; it can be dragged up and down and to the other side
 * and remembers where it was left. Where the chat is too narrow for a lane it docks above the messages.
 */
export const TodoPanel = memo(function TodoPanel({ state, onLane }: TodoPanelProps) {
  const labels = useLabels();
  const todos = state?.todos ?? [];
  const [collapsed, setCollapsed] = useState(false);
  const [pos, setPos] = useState<Point | null>(null);
  const [top, setTop] = useState(0);
  const [dragging, setDragging] = useState(false);
  const [docked, setDocked] = useState(false);
  const laneRef = useRef(onLane);
  laneRef.current = onLane;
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

  /**
   * The measures of the part of the area the messages take (below anything standing above them in it); null
   * before the panel is in the page. Positions are counted from its top.
   */
  const measure = useCallback(() => {
    const panel = panelRef.current;
    const area = panel?.parentElement;
    if (!panel || !area) return null;
    const scroll = area.querySelector<HTMLElement>('.cq-chat-scroll');
    const top = scroll ? scroll.offsetTop : 0;
    return {
      top,
      box: { width: area.clientWidth, height: Math.max(0, area.clientHeight - top) },
      size: { width: panel.offsetWidth, height: panel.offsetHeight },
      scrollbar: scroll ? Math.max(0, scroll.offsetWidth - scroll.clientWidth) : 0,
    };
  }, []);

  /** Where the panel goes for a wanted position: clamped into the area, its x snapped into its lane. */
  const settle = useCallback(
    (wanted: Point | null) => {
      const m = measure();
      if (!m) return null;
      if (todoDocked(m.box.width, PANEL_WIDTH, CORNER_MARGIN)) return { docked: true as const };
      const target = wanted ?? { x: m.box.width, y: CORNER_MARGIN };
      const free = clampTodoPosition(target, m.box, m.size);
      const side = laneSide(free.x, m.size.width, m.box.width);
      const at = { x: laneX(side, m.box.width, m.size.width, CORNER_MARGIN, m.scrollbar), y: free.y };
      return { docked: false as const, at, top: m.top, lane: { side, width: m.size.width + 2 * CORNER_MARGIN } };
    },
    [measure],
  );

  const apply = useCallback(
    (wanted: Point | null) => {
      const next = settle(wanted);
      if (!next) return null;
      setDocked(next.docked);
      if (next.docked) {
        setPos(null);
        laneRef.current?.(null);
        return null;
      }
      setPos(next.at);
      setTop(next.top);
      laneRef.current?.(next.lane);
      return next.at;
    },
    [settle],
  );

  const shown = todos.length > 0;
  useLayoutEffect(() => {
    if (!shown) return;
    const again = () => apply(readTodoPosition());
    again();
    window.addEventListener('resize', again);
    // The chat area also changes width when the side panel beside it is resized or opened.
    const area = panelRef.current?.parentElement;
    const watch = typeof ResizeObserver === 'function' && area ? new ResizeObserver(again) : null;
    if (watch && area) watch.observe(area);
    return () => {
      window.removeEventListener('resize', again);
      watch?.disconnect();
    };
  }, [shown, collapsed, docked, apply]);
  useEffect(() => {
    if (!shown) laneRef.current?.(null);
  }, [shown]);
  useEffect(() => () => laneRef.current?.(null), []);

  if (!shown) return null;

  const done = todos.filter((t) => t.status === 'done').length;
  const live = todos.some((t) => t.status === 'in_progress');

  const onPointerDown = (e: PointerEvent) => {
    if (docked || (e.pointerType === 'mouse' && e.button !== 0)) return;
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
    // Free while dragging; the lane follows on release.
    const m = measure();
    if (m) setPos(clampTodoPosition({ x: d.from.x + dx, y: d.from.y + dy }, m.box, m.size));
  };
  const onPointerUp = (e: PointerEvent) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    drag.current = null;
    if (d.moved) {
      setDragging(false);
      suppressClick.current = true;
      const last = apply({ x: d.from.x + e.clientX - d.startX, y: d.from.y + e.clientY - d.startY });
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
      className={'cq-todo' + (collapsed ? ' cq-collapsed' : '') + (dragging ? ' cq-dragging' : '') + (docked ? ' cq-todo-docked' : '')}
      style={
        docked
          ? undefined
          : {
              ...(pos ? { left: pos.x, top: top + pos.y } : { right: CORNER_MARGIN, top: top + CORNER_MARGIN }),
              // Kept inside the messages' part of the area, as the style sheet keeps it inside the area.
              ...(top > 0 ? { maxHeight: `calc(100% - ${top + 12}px)` } : null),
            }
      }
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
        {state?.stopped && <span className="cq-todo-stopped-tag">{labels.todoStopped}</span>}
        <Icon name={collapsed ? 'chevronRight' : 'chevronDown'} size={12} />
      </button>
      {!collapsed && (
        <>
          <ol className="cq-todo-list">
            {todos.map((t, i) => (
              <li key={i} className={'cq-todo-item cq-todo-' + t.status} data-status={t.status}>
                <span className="cq-todo-mark" aria-hidden="true">
                  {t.status === 'done' ? '✓' : t.status === 'in_progress' ? '●' : t.status === 'stopped' ? '■' : ''}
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
