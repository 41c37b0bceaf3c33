import { memo, useState } from 'react';
import { useLabels, type ConsoleLabels } from '../../../ui/labels';
import { StatusDot } from '../../../ui/widgets/StatusDot';
import { formatDuration, toolArgSummary } from '../../timeline/text';
import type { ToolItem, ToolStatus } from '../../timeline/types';

const STATUS_LABELS: Record<ToolStatus, keyof ConsoleLabels> = {
  proposed: 'tlStatusProposed',
  running: 'tlStatusRunning',
  ok: 'tlStatusOk',
  error: 'tlStatusError',
  denied: 'tlStatusDenied',
  interrupted: 'tlStatusInterrupted',
};

/** Arguments as the detail shows them: a text as it is, else indented JSON, else their text form. */
export function argsText(args: unknown): string {
  if (typeof args === 'string') return args;
  try {
    return JSON.stringify(args, null, 2) ?? String(args);
  } catch {
    return String(args);
  }
}

export const ToolRow = memo(function ToolRow({ item }: { item: ToolItem }) {
  const labels = useLabels();
  const [open, setOpen] = useState(false);
  const summary = toolArgSummary(item.args);
  const hasArgs = item.args !== undefined && item.args !== null;
  const hasDetail = hasArgs || (item.resultPreview !== undefined && item.resultPreview !== '');
  const duration = formatDuration(item.durationMs);
  return (
    <div
      className={'cq-row cq-row-tool cq-tool-' + item.status + (item.approvalRequired ? ' cq-tool-approval' : '')}
      data-kind="tool"
      data-id={item.id}
      data-status={item.status}
    >
      <div className="cq-tool-head">
        <StatusDot status={item.status} />
        <span className="cq-tool-name">{item.name}</span>
        <span className="cq-tool-status">{labels[STATUS_LABELS[item.status]]}</span>
        {duration && <span className="cq-muted">{duration}</span>}
        {summary && (
          <span className="cq-tool-summary" title={summary}>
            {summary}
          </span>
        )}
        {hasDetail && (
          <button type="button" className="cq-link-btn" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
            {open ? labels.tlDetailHide : labels.tlDetailShow}
          </button>
        )}
      </div>
      {item.reason && <div className="cq-tool-reason">{item.reason}</div>}
      {open && (
        <div className="cq-tool-detail">
          {hasArgs && (
            <>
              <div className="cq-tool-detail-title">{labels.tlArgs}</div>
              <pre>{argsText(item.args)}</pre>
            </>
          )}
          {item.resultPreview !== undefined && item.resultPreview !== '' && (
            <>
              <div className="cq-tool-detail-title">{labels.tlResult}</div>
              <pre>{item.resultPreview}</pre>
            </>
          )}
        </div>
      )}
    </div>
  );
});
