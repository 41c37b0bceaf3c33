import { memo } from 'react';
import { useLabels, type ConsoleLabels } from '../../../ui/labels';
import { Tooltip } from '../../../ui/widgets/Tooltip';
import { RelativeTime } from '../../../ui/common/RelativeTime';
import { formatDuration } from '../../timeline/text';
import type { TurnEndItem } from '../../timeline/types';
import { useRowContext } from './rowContext';

const KNOWN: Record<string, keyof ConsoleLabels> = {
  completed: 'tlStatusOk',
  error: 'tlStatusError',
  interrupted: 'tlStatusInterrupted',
};

/**
 * A turn's ending as the row shows it. A status this console does not know ("stopped", say) is shown as
 * the node wrote it, in a neutral style: it is not reported as a success.
 */
export function turnEndLook(status: string, labels: Pick<ConsoleLabels, 'tlStatusOk' | 'tlStatusError' | 'tlStatusInterrupted'>): { text: string; tone: string } {
  const key = Object.prototype.hasOwnProperty.call(KNOWN, status) ? KNOWN[status] : undefined;
  if (!key) return { text: status, tone: 'other' };
  return { text: labels[key as 'tlStatusOk'], tone: status };
}

export function ProducedFiles({ files, onOpen }: { files: readonly string[]; onOpen?: (path: string) => void }) {
  const labels = useLabels();
  if (files.length === 0) return null;
  return (
    <div className="cq-produced">
      <div className="cq-produced-title">{labels.tlProducedFiles}</div>
      {files.map((path) => (
        <Tooltip key={path} content={path}>
          <button type="button" className="cq-produced-file" onClick={() => onOpen?.(path)}>
            {path}
          </button>
        </Tooltip>
      ))}
    </div>
  );
}

const isoOf = (ts: string | number) => (typeof ts === 'number' ? new Date(ts).toISOString() : ts);

export const TurnEndRow = memo(function TurnEndRow({ item }: { item: TurnEndItem }) {
  const labels = useLabels();
  const ctx = useRowContext();
  const look = turnEndLook(item.status, labels);
  const duration = formatDuration(item.durationMs);
  return (
    <div className={'cq-row cq-row-turnend cq-turnend-' + look.tone} data-kind="turnEnd" data-id={item.id} data-status={item.status}>
      <div className="cq-turnend-line">
        <span className="cq-turnend-status">{look.text}</span>
        <RelativeTime iso={isoOf(item.ts)} className="cq-muted" />
        {duration && (
          <span className="cq-muted">
            {labels.tlElapsed} {duration}
          </span>
        )}
      </div>
      <ProducedFiles files={item.producedFiles} onOpen={ctx.onOpenFile} />
    </div>
  );
});
