// The bubble as the user sees it: the ball with its count, the one-line toast and the task panel. It only
// draws; the layout, the tasks and what a click does come from its owner (bubble window or in-page bubble).

import type { CSSProperties, HTMLAttributes } from 'react';
import type { BubbleLayout } from '../lib/desktop';
import { useI18n, type Translate } from '../i18n';
import { bubbleItemName, isWaitingStatus, type BubbleSession, type BubbleSummary } from './summary';
import './bubble.css';

export interface BubbleViewProps {
  layout: BubbleLayout;
  summary: BubbleSummary;
  count: string;
  message: string | null;
  avatar: string | null;
  badgeBump: number;
  className?: string;
  style?: CSSProperties;
  onEnter: () => void;
  onLeave: () => void;
  onCloseHint: () => void;
  onOpenSession: (session: BubbleSession) => void;
  ballHandlers?: HTMLAttributes<HTMLButtonElement>;
}

const GROUP_SHOWN = 4;

const STATUS_KEYS: Record<string, string> = {
  waiting_approval: 'bubble.status.waitingApproval',
  waiting_question: 'bubble.status.waitingQuestion',
  running: 'bubble.status.running',
  completed: 'bubble.status.completed',
  stopped: 'bubble.status.stopped',
  error: 'bubble.status.error',
  interrupted: 'bubble.status.interrupted',
};

type Tone = 'warn' | 'run' | 'err' | 'idle' | 'done';

function toneOf(status: string): Tone {
  if (isWaitingStatus(status)) return 'warn';
  if (status === 'running') return 'run';
  if (status === 'error') return 'err';
  return 'idle';
}

export function bubbleHeadline(summary: BubbleSummary, t: Translate): string {
  switch (summary.mode) {
    case 'waiting':
      return t('bubble.headlineWaiting', { n: summary.waiting });
    case 'error':
      return t('bubble.headlineError', { n: summary.error });
    case 'running':
      return t('bubble.headlineRunning', { n: summary.running });
    default:
      return t('bubble.headlineIdle');
  }
}

function TaskItem({ session, tone, onOpen }: { session: BubbleSession; tone: Tone; onOpen: (s: BubbleSession) => void }) {
  const { t } = useI18n();
  const name = bubbleItemName(session);
  return (
    <button
      type="button"
      className="bubble-item"
      title={t('bubble.openSession', { name })}
      data-session={session.sessionId}
      onClick={() => onOpen(session)}
    >
      <span className={`bubble-dot tone-${tone}`} aria-hidden="true" />
      <span className="bubble-item-name">{name}</span>
      <span className="bubble-item-status">{t(STATUS_KEYS[session.status] ?? 'bubble.status.idle')}</span>
    </button>
  );
}

function TaskGroup(props: { title: string; items: BubbleSession[]; limit?: number; past?: boolean; onOpen: (s: BubbleSession) => void }) {
  const { t } = useI18n();
  const { items, limit = items.length, past = false } = props;
  const shown = items.slice(0, limit);
  return (
    <div className={past ? 'bubble-group bubble-group-past' : 'bubble-group'}>
      <div className="bubble-group-title">{props.title}</div>
      {shown.map((s) => (
        <TaskItem key={s.sessionId} session={s} tone={past ? 'done' : toneOf(s.status)} onOpen={props.onOpen} />
      ))}
      {items.length > shown.length && <div className="bubble-more">{t('bubble.more', { n: items.length - shown.length })}</div>}
    </div>
  );
}

function Panel({ summary, message, onCloseHint, onOpenSession }: Pick<BubbleViewProps, 'summary' | 'message' | 'onCloseHint' | 'onOpenSession'>) {
  const { t } = useI18n();
  const { waitingItems, runningItems, errorItems, recentCompletedItems } = summary;
  const empty = !waitingItems.length && !runningItems.length && !errorItems.length && !recentCompletedItems.length;
  return (
    <div className="bubble-panel">
      <button type="button" className="bubble-panel-close" aria-label={t('bubble.closeHint')} title={t('bubble.closeHint')} onClick={onCloseHint}>
        <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
          <path d="M1 1l8 8M9 1l-8 8" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
        </svg>
      </button>
      {message && <div className="bubble-panel-message">{message}</div>}
      <div className="bubble-panel-head">{bubbleHeadline(summary, t)}</div>
      {empty ? (
        <div className="bubble-panel-empty">{t('bubble.panelEmpty')}</div>
      ) : (
        <div className="bubble-panel-list">
          {waitingItems.length > 0 && (
            <TaskGroup title={t('bubble.groupWaiting', { n: waitingItems.length })} items={waitingItems} limit={GROUP_SHOWN} onOpen={onOpenSession} />
          )}
          {runningItems.length > 0 && (
            <TaskGroup title={t('bubble.groupRunning', { n: runningItems.length })} items={runningItems} limit={GROUP_SHOWN} onOpen={onOpenSession} />
          )}
          {errorItems.length > 0 && (
            <TaskGroup title={t('bubble.groupError', { n: errorItems.length })} items={errorItems} limit={GROUP_SHOWN} onOpen={onOpenSession} />
          )}
          {recentCompletedItems.length > 0 && (
            <TaskGroup
              title={t('bubble.groupCompleted', { n: recentCompletedItems.length })}
              items={recentCompletedItems}
              past
              onOpen={onOpenSession}
            />
          )}
        </div>
      )}
      <div className="bubble-panel-foot">{t('bubble.footHint')}</div>
    </div>
  );
}

export function BubbleView(props: BubbleViewProps) {
  const { t } = useI18n();
  const { layout, summary, count, message, avatar, badgeBump } = props;
  const ballClass = ['bubble-ball', `mode-${summary.mode}`];
  if (message) ballClass.push('is-celebrating');
  if (avatar) ballClass.push('has-avatar');
  const rootClass = ['bubble-root', `layout-${layout}`];
  if (props.className) rootClass.push(props.className);
  return (
    <div className={rootClass.join(' ')} style={props.style} onPointerEnter={props.onEnter} onPointerLeave={props.onLeave}>
      {layout === 'panel' && (
        <Panel summary={summary} message={message} onCloseHint={props.onCloseHint} onOpenSession={props.onOpenSession} />
      )}
      {layout === 'toast' && message && <div className="bubble-toast">{message}</div>}
      <button
        type="button"
        className={ballClass.join(' ')}
        aria-label={summary.mode === 'idle' ? t('bubble.appName') : bubbleHeadline(summary, t)}
        style={avatar ? { backgroundImage: `url("${avatar.replace(/["\\\n]/g, encodeURIComponent)}")` } : undefined}
        {...props.ballHandlers}
      >
        {avatar && <span className="bubble-ball-scrim" aria-hidden="true" />}
        <span className="bubble-ball-sheen" aria-hidden="true" />
        {count !== '' ? (
          <span key={badgeBump} className="bubble-count">
            {count}
          </span>
        ) : (
          <span className="bubble-idle" aria-hidden="true" />
        )}
      </button>
    </div>
  );
}
