import { memo } from 'react';
import { formatLabel, useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import { StatusDot } from '../../ui/widgets/StatusDot';
import { Tooltip } from '../../ui/widgets/Tooltip';
import { sessionStatusLabel } from '../../ui/common/sessionStatusLabel';
import { DropdownMenu } from '../../ui/markdown';
import type { ChromeAction } from '../chrome/consoleChromeMenu';
import type { SessionState } from '../session/records';

export interface ChatHeaderProps {
  state: SessionState | null;
  connected: boolean;
  immersive?: boolean;
  fullscreen: boolean;
  /** The full-screen toggle is not offered for an empty chat. */
  canFullscreen: boolean;
  onToggleFullscreen(): void;
  onBack?: () => void;
  onOpenSwitcher?: () => void;
  /** Opens the chat's details (turns, tools, event log). */
  onOpenDetails?: () => void;
  /** The entries of the header's "more" menu. */
  moreActions?: readonly ChromeAction[];
}

export const ChatHeader = memo(function ChatHeader(props: ChatHeaderProps) {
  const labels = useLabels();
  const { state } = props;
  const status = state?.status ?? 'idle';
  const name = typeof state?.name === 'string' && state.name !== '' ? state.name : null;
  const count = typeof state?.messageCount === 'number' ? state.messageCount : null;
  return (
    <header className={props.immersive ? 'cq-chat-header cq-immersive' : 'cq-chat-header'}>
      {props.onBack && (
        <button type="button" className="cq-link-btn cq-back" onClick={props.onBack} aria-label={labels.back}>
          ‹{!props.immersive && ' ' + labels.back}
        </button>
      )}
      {(props.immersive || name) && <span className="cq-chat-name">{name ?? labels.untitledSession}</span>}
      <span className="cq-status-badge" data-status={status}>
        <StatusDot status={status} />
        {sessionStatusLabel(labels, status)}
      </span>
      {state?.model && (
        <span className="cq-muted cq-chat-model">
          {state.model}
          {count !== null && (
            <Tooltip content={labels.messagesTip}>
              <span>{' · ' + formatLabel(labels.messagesCount, { n: count }, labels.lang)}</span>
            </Tooltip>
          )}
        </span>
      )}
      <span className="cq-grow" />
      <span className={props.connected ? 'cq-conn cq-conn-on' : 'cq-conn cq-conn-off'}>{props.connected ? labels.connected : labels.disconnected}</span>
      {props.onOpenSwitcher && (
        <button type="button" className="cq-btn cq-ghost cq-small" title={labels.switchContext} onClick={props.onOpenSwitcher}>
          <Icon name="switch" size={13} />
          <span className="cq-chat-header-text">{labels.switchContext}</span>
        </button>
      )}
      {props.onOpenDetails && (
        <button type="button" className="cq-btn cq-ghost cq-small" data-action="details" title={labels.sessionDetails} onClick={props.onOpenDetails}>
          <Icon name="activity" size={13} />
          {!props.immersive && <span className="cq-chat-header-text">{labels.sessionDetails}</span>}
        </button>
      )}
      {props.canFullscreen && (
        <button type="button" className="cq-btn cq-ghost cq-small" title={props.fullscreen ? labels.chatFullscreenExit : labels.chatFullscreen} onClick={props.onToggleFullscreen}>
          <Icon name={props.fullscreen ? 'collapse' : 'expand'} size={13} />
          <span className="cq-chat-header-text">{props.fullscreen ? labels.chatFullscreenExit : labels.chatFullscreen}</span>
        </button>
      )}
      {props.moreActions && props.moreActions.length > 0 && (
        <DropdownMenu
          title={labels.more}
          triggerClassName="cq-chat-more"
          items={props.moreActions.map((a) => ({ label: a.label, icon: a.icon, onClick: a.onSelect }))}
        />
      )}
    </header>
  );
});
