import { memo, useEffect, useState } from 'react';
import { formatLabel, useLabels, type ConsoleLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import { Tooltip } from '../../ui/widgets/Tooltip';
import { compactionProgressText } from '../timeline/compaction';
import { formatDuration } from '../timeline/text';
import type { RunPhase, RunPhaseKind } from '../timeline/types';

const ICONS: Record<RunPhaseKind, string> = {
  prepare: 'play',
  thinking: 'cpu',
  reasoning: 'cpu',
  writing: 'edit',
  tool: 'terminal',
  toolResult: 'terminal',
  compacting: 'layers',
  queued: 'clock',
  approval: 'check',
  question: 'chat',
};

/** What the bar says the running turn does. */
export function runPhaseText(phase: RunPhase, labels: ConsoleLabels): { text: string; detail: string } {
  switch (phase.kind) {
    case 'prepare':
      return { text: labels.runPrepare, detail: '' };
    case 'thinking':
      return { text: phase.model ? formatLabel(labels.runThinkingModel, { model: phase.model }) : labels.runThinking, detail: '' };
    case 'reasoning':
      return { text: labels.runReasoning, detail: '' };
    case 'writing':
      return { text: labels.runWriting, detail: '' };
    case 'tool':
      return { text: phase.tool ? formatLabel(labels.runTool, { tool: phase.tool }) : labels.runToolGeneric, detail: '' };
    case 'toolResult':
      return { text: labels.runToolResult, detail: '' };
    case 'compacting': {
      const overflow = phase.compact?.kind === 'start' && phase.compact.trigger === 'overflow';
      return { text: overflow ? labels.runCompactingOverflow : labels.runCompacting, detail: compactionProgressText(phase.compact, labels) };
    }
    case 'queued':
      return { text: labels.runQueued, detail: '' };
    case 'approval':
      return { text: labels.runApproval, detail: '' };
    case 'question':
      return { text: labels.runQuestion, detail: '' };
  }
}

const msOf = (ts: RunPhase['since']) => (typeof ts === 'number' ? ts : typeof ts === 'string' ? Date.parse(ts) : Number.NaN);

export interface RunStatusBarProps {
  phase: RunPhase | null;
  detailShown: boolean;
  onToggleDetail?: () => void;
}

export const RunStatusBar = memo(function RunStatusBar({ phase, detailShown, onToggleDetail }: RunStatusBarProps) {
  const labels = useLabels();
  const [now, setNow] = useState(() => Date.now());
  const running = phase !== null;
  useEffect(() => {
    if (!running) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1_000);
    return () => clearInterval(timer);
  }, [running]);
  if (!phase) return null;
  const { text, detail } = runPhaseText(phase, labels);
  const since = msOf(phase.since);
  const elapsed = Number.isFinite(since) ? now - since : 0;
  return (
    <div className="cq-runbar" data-phase={phase.kind} role="status">
      <Icon name={ICONS[phase.kind]} size={14} className="cq-runbar-icon" />
      {onToggleDetail && (
        <Tooltip content={detailShown ? labels.runDetailHideHint : labels.runDetailShowHint}>
          <button type="button" className="cq-link-btn cq-runbar-toggle" aria-pressed={detailShown} onClick={onToggleDetail}>
            {detailShown ? labels.runDetailHide : labels.runDetailShow}
          </button>
        </Tooltip>
      )}
      <span className="cq-runbar-text">{text}</span>
      {detail && <span className="cq-muted">{detail}</span>}
      <span className="cq-dots" aria-hidden="true">
        <i />
        <i />
        <i />
      </span>
      {elapsed > 0 && <span className="cq-muted cq-runbar-elapsed">{formatLabel(labels.runElapsed, { time: formatDuration(elapsed) })}</span>}
    </div>
  );
});
