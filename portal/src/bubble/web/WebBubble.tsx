// The bubble of the browser, where no desktop shell gives it a window of its own: the same ball, toast and
// panel floating in the page, dragged inside the browser window, opening its targets in the page itself.

import { useEffect, useRef, useState, type PointerEvent } from 'react';
import { navigate } from '../../context/router';
import { useAvatar } from '../../lib/desktop';
import { useHubRealtime } from '../../lib/hub/useHubRealtime';
import { BubbleView } from '../BubbleView';
import { movedPastThreshold } from '../dragThreshold';
import { bubbleCount, bubbleTarget, type BubbleSession } from '../summary';
import { useBadgeBump } from '../useBadgeBump';
import { useBubbleLayout } from '../useBubbleLayout';
import { useBubbleSessions } from '../useBubbleSessions';
import { BUBBLE_POS_KEY, cardPlacement, clampPosition, clearOf, startPosition, storedPositionText, type Obstacle, type Point, type Viewport } from './position';
import { hubFleetLookup, resolveOpenTarget, WORKSPACE_ROUTE } from './resolveOpenTarget';

const viewport = (): Viewport =>
  typeof window === 'undefined' ? { width: 0, height: 0 } : { width: window.innerWidth, height: window.innerHeight };

function readStored(): string | null {
  try {
    return localStorage.getItem(BUBBLE_POS_KEY);
  } catch {
    return null;
  }
}

/** Parts of the page that mark themselves as not to be covered (the composers). */
export const KEEP_CLEAR_SELECTOR = '[data-keep-clear]';
/** How often the page is looked at for them: they come and go with the routes and tabs. */
const OBSTACLE_CHECK_MS = 400;

function readObstacles(): Obstacle[] {
  const out: Obstacle[] = [];
  for (const el of Array.from(document.querySelectorAll(KEEP_CLEAR_SELECTOR))) {
    const r = el.getBoundingClientRect();
    if (r.width > 0 && r.height > 0) out.push({ left: Math.round(r.left), top: Math.round(r.top), right: Math.round(r.right), bottom: Math.round(r.bottom) });
  }
  return out;
}
const sameObstacles = (a: readonly Obstacle[], b: readonly Obstacle[]) =>
  a.length === b.length && a.every((o, i) => o.left === b[i].left && o.top === b[i].top && o.right === b[i].right && o.bottom === b[i].bottom);

/** The composers on the page now, read again on a short beat and kept while they do not move. */
function useObstacles(): readonly Obstacle[] {
  const [obstacles, setObstacles] = useState<Obstacle[]>(() => (typeof document === 'undefined' ? [] : readObstacles()));
  useEffect(() => {
    const check = () => setObstacles((old) => {
      const now = readObstacles();
      return sameObstacles(old, now) ? old : now;
    });
    const timer = setInterval(check, OBSTACLE_CHECK_MS);
    window.addEventListener('resize', check);
    return () => {
      clearInterval(timer);
      window.removeEventListener('resize', check);
    };
  }, []);
  return obstacles;
}

interface Press {
  pointerId: number;
  x: number;
  y: number;
  from: Point;
  moved: boolean;
}

export function WebBubble() {
  const avatar = useAvatar();
  const layout = useBubbleLayout();
  const { summary, localSessionIds, nodeIdBySession } = useBubbleSessions(layout.showMessage);
  const count = bubbleCount(summary);
  const badgeBump = useBadgeBump(count, summary.mode);
  const { fleets } = useHubRealtime();
  const fleetsRef = useRef(fleets);
  fleetsRef.current = fleets;

  const [view, setView] = useState(viewport);
  const [pos, setPos] = useState(() => startPosition(readStored(), viewport()));
  const shownRef = useRef(pos);
  const press = useRef<Press | null>(null);
  const [dragging, setDragging] = useState(false);
  const obstacles = useObstacles();
  const obstaclesRef = useRef(obstacles);
  obstaclesRef.current = obstacles;

  // A smaller window pulls the ball in; a larger one leaves it where it is (and nothing is stored).
  useEffect(() => {
    const onResize = () => {
      const next = viewport();
      setView(next);
      setPos((p) => clampPosition(p, next));
    };
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  const ballHandlers = {
    onPointerDown(e: PointerEvent<HTMLButtonElement>) {
      if (e.button !== 0) return;
      // The drag starts where the ball shows, which may be above its own place.
      press.current = { pointerId: e.pointerId, x: e.clientX, y: e.clientY, from: shownRef.current, moved: false };
      try {
        e.currentTarget.setPointerCapture(e.pointerId);
      } catch {
        // Without capture a fast drag may slip off the ball; the press still works.
      }
      layout.beforeDrag();
    },
    onPointerMove(e: PointerEvent<HTMLButtonElement>) {
      const p = press.current;
      if (!p || p.pointerId !== e.pointerId) return;
      const dx = e.clientX - p.x;
      const dy = e.clientY - p.y;
      if (!p.moved && !movedPastThreshold(dx, dy)) return;
      if (!p.moved) setDragging(true);
      p.moved = true;
      setPos(clampPosition({ x: p.from.x + dx, y: p.from.y + dy }, viewport()));
    },
    onPointerUp(e: PointerEvent<HTMLButtonElement>) {
      const p = press.current;
      if (!p || p.pointerId !== e.pointerId) return;
      press.current = null;
      if (!p.moved) {
        navigate(WORKSPACE_ROUTE);
        return;
      }
      setDragging(false);
      // Let go over the composer, the ball settles just above it.
      const at = clearOf({ x: p.from.x + e.clientX - p.x, y: p.from.y + e.clientY - p.y }, viewport(), obstaclesRef.current);
      setPos(at);
      try {
        localStorage.setItem(BUBBLE_POS_KEY, storedPositionText(at));
      } catch {
        // Storage refused: the place holds for this page only.
      }
      layout.afterDrag();
    },
    onPointerCancel(e: PointerEvent<HTMLButtonElement>) {
      const p = press.current;
      if (!p || p.pointerId !== e.pointerId) return;
      press.current = null;
      setDragging(false);
      if (p.moved) layout.afterDrag();
    },
  };

  // A remote chat may wait on the Hub; a later pick meanwhile wins.
  const lastPick = useRef(0);
  const openSession = (session: BubbleSession) => {
    const mine = ++lastPick.current;
    const target = bubbleTarget(session, localSessionIds, nodeIdBySession);
    void resolveOpenTarget(target, { fleets: fleetsRef.current, lookupFleetId: hubFleetLookup }).then((route) => {
      if (mine === lastPick.current) navigate(route);
    });
  };

  // Where the ball shows: its own place, kept clear of the composer (not while the user drags it).
  const shown = dragging ? pos : clearOf(pos, view, obstacles);
  shownRef.current = shown;
  const { sideRight, alignBottom } = cardPlacement(shown, view);
  const classes = ['web-bubble'];
  if (sideRight) classes.push('side-right');
  if (alignBottom) classes.push('align-bottom');
  return (
    <BubbleView
      className={classes.join(' ')}
      style={{ left: shown.x, top: shown.y }}
      layout={layout.layout}
      summary={summary}
      count={count}
      message={layout.message}
      avatar={avatar}
      badgeBump={badgeBump}
      onEnter={layout.onEnter}
      onLeave={layout.onLeave}
      onCloseHint={layout.closeHint}
      onOpenSession={openSession}
      ballHandlers={ballHandlers}
    />
  );
}
