import { useEffect, useRef, useState } from 'react';
import { useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import { Tooltip } from '../../ui/widgets/Tooltip';
import { noticeIcon, noticeLevel, noticeText, noticeTitle, type ConsoleNotice } from './notices';
import './notices.css';

export interface NoticeStackProps {
  items: readonly ConsoleNotice[];
  onOpen: (notice: ConsoleNotice) => void;
  onDismiss: (id: string) => void;
}

/** How long an info notice stays once nothing holds it. */
export const INFO_NOTICE_MS = 6_000;

/** The notices of other chats, in the corner of the console. */
export function NoticeStack({ items, onOpen, onDismiss }: NoticeStackProps) {
  const labels = useLabels();
  if (items.length === 0) return null;
  return (
    <div className="cq-cn-stack" role="region" aria-label={labels.notifyStack}>
      {items.map((notice) => (
        <NoticeCard key={notice.id} notice={notice} onOpen={onOpen} onDismiss={onDismiss} />
      ))}
    </div>
  );
}

function NoticeCard({ notice, onOpen, onDismiss }: { notice: ConsoleNotice; onOpen: (n: ConsoleNotice) => void; onDismiss: (id: string) => void }) {
  const labels = useLabels();
  const level = noticeLevel(notice.kind);
  const text = noticeText(notice);
  // Info notices close by themselves; hovering or focusing one holds it, and the time starts again after.
  const [held, setHeld] = useState(false);
  const dismiss = useRef(onDismiss);
  dismiss.current = onDismiss;
  useEffect(() => {
    if (level !== 'info' || held) return;
    const timer = setTimeout(() => dismiss.current(notice.id), INFO_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [level, held, notice.id, notice.ts]);

  return (
    <div
      className={'cq-cn cq-cn-' + level}
      data-kind={notice.kind}
      data-session={notice.sessionId}
      role="button"
      tabIndex={0}
      onMouseEnter={() => setHeld(true)}
      onMouseLeave={() => setHeld(false)}
      onFocus={() => setHeld(true)}
      onBlur={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setHeld(false);
      }}
      onClick={() => onOpen(notice)}
      onKeyDown={(e) => {
        if (e.target !== e.currentTarget) return;
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          onOpen(notice);
        }
      }}
    >
      <Icon name={noticeIcon(notice.kind)} size={16} className="cq-cn-icon" />
      <div className="cq-cn-main">
        <div className="cq-cn-title">{noticeTitle(labels, notice.kind)}</div>
        <Tooltip content={notice.sessionName}>
          <div className="cq-cn-chat">{notice.sessionName}</div>
        </Tooltip>
        {text !== '' && <div className="cq-cn-body">{text}</div>}
        <div className="cq-cn-hint">{labels.notifyOpen}</div>
      </div>
      <button
        type="button"
        className="cq-cn-close"
        aria-label={labels.notifyClose}
        title={labels.notifyClose}
        onClick={(e) => {
          e.stopPropagation();
          onDismiss(notice.id);
        }}
      >
        ×
      </button>
    </div>
  );
}
