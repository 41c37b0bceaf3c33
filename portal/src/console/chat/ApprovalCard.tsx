import { memo } from 'react';
import { formatLabel, useLabels, type ConsoleLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import type { ApprovalDecision, PendingApproval } from '../../lib/node';
import { approvalRows, decisionsFor, shortId } from './approvals';
import { KEEP_CLEAR } from './keepClear';

const DECISION_LABELS: Record<ApprovalDecision, keyof ConsoleLabels> = {
  once: 'decisionOnce',
  always_tool: 'decisionAlwaysTool',
  always_command: 'decisionAlwaysCommand',
  deny: 'decisionDeny',
};

export interface ApprovalCardProps {
  approvals: readonly PendingApproval[];
  onAnswer(approvalId: string, decision: ApprovalDecision): void;
}

function DecisionButton({ decision, onClick }: { decision: ApprovalDecision; onClick(): void }) {
  const labels = useLabels();
  const deny = decision === 'deny';
  return (
    <button type="button" className={'cq-btn cq-small ' + (deny ? 'cq-danger' : 'cq-allow')} data-decision={decision} onClick={onClick}>
      <Icon name={deny ? 'close' : 'check'} size={13} />
      {labels[DECISION_LABELS[decision]]}
    </button>
  );
}

/** The tool calls waiting for the user's decision. */
export const ApprovalCard = memo(function ApprovalCard({ approvals, onAnswer }: ApprovalCardProps) {
  const labels = useLabels();
  if (approvals.length === 0) return null;
  return (
    <section className="cq-approvals" aria-label={formatLabel(labels.approvalsTitle, { n: approvals.length })} {...KEEP_CLEAR}>
      <div className="cq-panel-title">{formatLabel(labels.approvalsTitle, { n: approvals.length })}</div>
      {approvals.map((a) => {
        const { direct, more } = decisionsFor(a.toolName);
        return (
          <div key={a.id} className="cq-approval" data-approval={a.id}>
            <div className="cq-approval-head">
              {labels.approvalNeeded} <span className="cq-muted">{shortId(a.id)}</span>
            </div>
            <div className="cq-approval-args">
              <table className="cq-approval-table">
                <tbody>
                  {approvalRows(a, { tool: labels.approvalTool, reason: labels.approvalReason }).map((row, i) => (
                    <tr key={i}>
                      <th>{row.key}</th>
                      <td>{row.value}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
            <div className="cq-approval-actions">
              {direct.map((d) => (
                <DecisionButton key={d} decision={d} onClick={() => onAnswer(a.id, d)} />
              ))}
              <details className="cq-approval-more">
                <summary>{labels.moreOptions}</summary>
                <div className="cq-approval-more-list">
                  {more.map((d) => (
                    <DecisionButton key={d} decision={d} onClick={() => onAnswer(a.id, d)} />
                  ))}
                </div>
              </details>
            </div>
          </div>
        );
      })}
    </section>
  );
});
