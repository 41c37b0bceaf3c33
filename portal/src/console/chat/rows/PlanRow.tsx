import { memo } from 'react';
import { useLabels } from '../../../ui/labels';
import { MarkdownView } from '../../../ui/markdown';
import type { PlanItem } from '../../timeline/types';
import { argsText } from './ToolRow';

export const PlanRow = memo(function PlanRow({ item }: { item: PlanItem }) {
  const labels = useLabels();
  const text = typeof item.plan === 'string' ? item.plan : argsText(item.plan);
  return (
    <div className="cq-row cq-row-plan" data-kind="plan" data-id={item.id}>
      <div className="cq-plan-title">{labels.tlPlan}</div>
      <MarkdownView text={text} />
    </div>
  );
});
