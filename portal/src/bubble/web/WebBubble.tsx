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
import { BUBBLE_POS_KEY, cardPlacement, clampPosition, startPosition, storedPositionText, type Point, type Viewport } from './position';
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
  const posRef = useRef(pos);
  posRef.current = pos;
  const press = useRef<Press | null>(null);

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
      press.current = { pointerId: e.pointerId, x: e.clientX, y: e.clientY, from: posRef.current, moved: false };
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
      const at = clampPosition({ x: p.from.x + e.clientX - p.x, y: p.from.y + e.clientY - p.y }, viewport());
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

  const { sideRight, alignBottom } = cardPlacement(pos, view);
  const classes = ['web-bubble'];
  if (sideRight) classes.push('side-right');
  if (alignBottom) classes.push('align-bottom');
  return (
    <BubbleView
      className={classes.join(' ')}
      style={{ left: pos.x, top: pos.y }}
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
