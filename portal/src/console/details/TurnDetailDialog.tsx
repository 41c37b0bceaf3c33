import { useEffect, useState } from 'react';
import type { NodeClient, TurnReply } from '../../lib/node';
import { useLabels } from '../../ui/labels';
import { RelativeTime } from '../../ui/common/RelativeTime';
import { MarkdownView } from '../../ui/markdown/MarkdownView';
import { Dialog } from '../../ui/widgets/Modal';
import { errorMessage } from '../chrome';
import { MessageAttachments } from '../chat/rows/MessageAttachments';
import { ProducedFiles } from '../chat/rows/TurnEndRow';
import { sessionAttachmentsOf } from '../session/records';
import { ActorName } from './ActorName';
import { isoOf, producedPaths, turnDurationText, turnInputOf, type NodeTurn, type TurnInput } from './turnTable';
import './details.css';

export interface TurnDetailDialogProps {
  client: NodeClient | null;
  projectId: string;
  sessionId: string;
  turn: NodeTurn;
  onClose: () => void;
  onOpenFile?: (path: string) => void;
  actorNames?: Readonly<Record<string, string>>;
  selfActorId?: string;
}

type ReplyState = { phase: 'loading' } | { phase: 'done'; answer: TurnReply } | { phase: 'failed'; message: string };

/** One turn of a chat: every user message with its attachments, and the agent's final reply. */
export function TurnDetailDialog(props: TurnDetailDialogProps) {
  const { client, projectId, sessionId, turn } = props;
  const labels = useLabels();
  const [reply, setReply] = useState<ReplyState>({ phase: 'loading' });
  useEffect(() => {
    if (!client) {
      setReply({ phase: 'failed', message: labels.notConnected });
      return;
    }
    let live = true;
    setReply({ phase: 'loading' });
    client.getSessionTurnReply(projectId, sessionId, turn.startSeq).then(
      (answer) => live && setReply({ phase: 'done', answer }),
      (err) => live && setReply({ phase: 'failed', message: errorMessage(err) }),
    );
    return () => {
      live = false;
    };
  }, [client, projectId, sessionId, turn.startSeq, labels.notConnected]);

  const answer = reply.phase === 'done' ? reply.answer : null;
  const answered = answer ? answer.userMessages.map(turnInputOf) : [];
  const messages: TurnInput[] =
    answered.length > 0 ? answered : turn.inputs.length > 0 ? turn.inputs : [{ text: turn.input, actor: turn.actor, attachments: [], ...(turn.startedAt !== null ? { ts: turn.startedAt } : {}) }];
  const text = answer?.reply?.text || turn.reply;
  const answeredFiles = answer ? producedPaths(answer.producedFiles) : [];
  const files = answeredFiles.length > 0 ? answeredFiles : turn.producedFiles;
  const duration = turnDurationText(turn);

  return (
    <Dialog title={labels.sdTurnDetail} icon="chat" className="cq-sd-dialog cq-td-dialog" onClose={props.onClose}>
      <div className="cq-td-head">
        <RelativeTime iso={isoOf(turn.startedAt)} />
        <ActorName actor={turn.actor} names={props.actorNames} selfId={props.selfActorId} />
        <span className="cq-sd-badge cq-td-status" data-status={turn.status}>
          {turn.status}
        </span>
        {duration !== '' && (
          <span className="cq-muted">
            {labels.sdDuration} {duration}
          </span>
        )}
      </div>
      {reply.phase === 'loading' && <div className="cq-muted cq-td-loading">…</div>}
      {reply.phase === 'failed' && (
        <div className="cq-sd-error" role="alert">
          {labels.sdTurnReplyFailed + ': ' + reply.message}
        </div>
      )}

      <section className="cq-sd-section">
        <h3 className="cq-sd-title">{labels.sdUserMessages}</h3>
        <ol className="cq-td-messages">
          {messages.map((m, i) => (
            <li key={(m.seq ?? 'i') + ':' + i} className="cq-td-message">
              <div className="cq-td-message-head cq-muted">
                <RelativeTime iso={isoOf(m.ts)} />
                <ActorName actor={m.actor} names={props.actorNames} selfId={props.selfActorId} />
              </div>
              <div className="cq-td-message-text">{m.text || '—'}</div>
              <MessageAttachments client={client} projectId={projectId} sessionId={sessionId} attachments={sessionAttachmentsOf(m.attachments)} compact />
            </li>
          ))}
        </ol>
      </section>

      <section className="cq-sd-section">
        <h3 className="cq-sd-title">{labels.sdReplyTitle}</h3>
        {answer?.truncated && <div className="cq-muted cq-td-truncated">{labels.sdTurnTruncated}</div>}
        {text ? <MarkdownView text={text} className="cq-td-reply" /> : <div className="cq-muted">{labels.sdNoReply}</div>}
        <ProducedFiles files={files} onOpen={props.onOpenFile} />
      </section>
    </Dialog>
  );
}
