import { memo } from 'react';
import { useLabels } from '../../ui/labels';
import type { SteerEntry } from './stateSync';

export interface SteerQueueProps {
  entries: readonly SteerEntry[];
  onRemove(index: number): void;
}

/**
 * The messages sent while the agent works, until the node takes them. The view shows them where the timeline
 * gives way to them: a row that comes or goes moves neither the cards the agent waits on nor the composer.
 */
export const SteerQueue = memo(function SteerQueue({ entries, onRemove }: SteerQueueProps) {
  const labels = useLabels();
  if (entries.length === 0) return null;
  return (
    <ul className="cq-steer-queue" aria-label={labels.steerQueued}>
      {entries.map((entry, index) => (
        <li key={entry.id} className="cq-steer-entry">
          <span className="cq-tag">{labels.tlSteer}</span>
          <span className="cq-steer-text">{entry.text}</span>
          <span className="cq-muted">{labels.steerQueued}</span>
          <button type="button" className="cq-link-btn" onClick={() => onRemove(index)}>
            {labels.steerRemove}
          </button>
        </li>
      ))}
    </ul>
  );
});
