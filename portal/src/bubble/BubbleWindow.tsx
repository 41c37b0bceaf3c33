// The bubble window's page: the view, its layout logic and the tasks, tied to the desktop shell. The
// window takes the size of each layout, a press and move on the ball starts the shell's own window drag,
// and a click shows the main window on the workspace or on the chat clicked.

import { useEffect, useMemo, useRef, type PointerEvent } from 'react';
import { bubbleDrag, bubbleOpenMain, bubbleSetLayout, onBubbleDragEnd, useAvatar } from '../lib/desktop';
import { BubbleView } from './BubbleView';
import { movedPastThreshold } from './dragThreshold';
import { bubbleCount, bubbleTarget, type BubbleSession } from './summary';
import { useBadgeBump } from './useBadgeBump';
import { useBubbleLayout } from './useBubbleLayout';
import { useBubbleSessions } from './useBubbleSessions';

interface Press {
  pointerId: number;
  x: number;
  y: number;
  moved: boolean;
  /** The shell accepted this press's drag request: its drag-end event belongs to this press. */
  dragging: boolean;
}

export function BubbleWindow() {
  const avatar = useAvatar();
  const layout = useBubbleLayout((next) => void bubbleSetLayout(next));
  const { summary, localSessionIds, nodeIdBySession } = useBubbleSessions(layout.showMessage);
  const count = bubbleCount(summary);
  const badgeBump = useBadgeBump(count, summary.mode);

  const press = useRef<Press | null>(null);
  const requesting = useRef(false);
  const { frozenRef, afterDrag, beforeDrag } = layout;

  useEffect(
    () =>
      onBubbleDragEnd(() => {
        const p = press.current;
        if (p && !p.dragging) return;
        press.current = null;
        frozenRef.current = false;
        afterDrag();
      }),
    [frozenRef, afterDrag],
  );

  const ballHandlers = useMemo(
    () => ({
      onPointerDown(e: PointerEvent<HTMLButtonElement>) {
        if (e.button !== 0) return;
        frozenRef.current = false;
        press.current = { pointerId: e.pointerId, x: e.clientX, y: e.clientY, moved: false, dragging: false };
        try {
          e.currentTarget.setPointerCapture(e.pointerId);
        } catch {
          // The press still works without capture; only a fast move may leave the ball.
        }
        beforeDrag();
      },
      onPointerMove(e: PointerEvent<HTMLButtonElement>) {
        const p = press.current;
        if (!p || p.pointerId !== e.pointerId || requesting.current || frozenRef.current) return;
        if (!movedPastThreshold(e.clientX - p.x, e.clientY - p.y)) return;
        p.moved = true;
        frozenRef.current = true;
        requesting.current = true;
        void bubbleDrag().then((started) => {
          requesting.current = false;
          if (started === true) p.dragging = true;
          // Refused (the window was still resizing, or no shell): the next move asks again.
          else frozenRef.current = false;
        });
      },
      onPointerUp(e: PointerEvent<HTMLButtonElement>) {
        const p = press.current;
        if (!p || p.pointerId !== e.pointerId) return;
        if (!p.moved && !frozenRef.current) void bubbleOpenMain({ kind: 'workspace' });
        press.current = null;
      },
      onPointerCancel(e: PointerEvent<HTMLButtonElement>) {
        const p = press.current;
        if (!p || p.pointerId !== e.pointerId) return;
        press.current = null;
        if (!p.moved) frozenRef.current = false;
      },
    }),
    [frozenRef, beforeDrag],
  );

  const openSession = (session: BubbleSession) => void bubbleOpenMain(bubbleTarget(session, localSessionIds, nodeIdBySession));

  return (
    <BubbleView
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
