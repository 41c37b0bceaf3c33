import { memo, useEffect, useRef, useState } from 'react';
import { useLabels } from '../../../ui/labels';
import { Icon } from '../../../ui/widgets/Icon';
import { ExportMenu } from '../../../ui/export';
import { MarkdownView } from '../../../ui/markdown';
import type { AssistantItem } from '../../timeline/types';
import { ReasoningBlock } from './ReasoningBlock';

const COPIED_MS = 1_200;

const usageNumber = (usage: Record<string, unknown> | undefined, key: string) => {
  const v = usage?.[key];
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
};

function CopyButton({ text }: { text: string }) {
  const labels = useLabels();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current !== null) clearTimeout(timer.current);
  }, []);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      return; // a refused clipboard is not worth a message
    }
    setCopied(true);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };
  return (
    <button type="button" className="cq-row-action" onClick={copy}>
      <Icon name={copied ? 'check' : 'copy'} size={13} />
      <span>{copied ? labels.tlCopied : labels.tlCopy}</span>
    </button>
  );
}

export const AssistantRow = memo(function AssistantRow({ item, primary }: { item: AssistantItem; primary: boolean }) {
  const labels = useLabels();
  const input = usageNumber(item.usage, 'input');
  const output = usageNumber(item.usage, 'output');
  return (
    <div className={primary ? 'cq-row cq-row-assistant cq-primary-reply' : 'cq-row cq-row-assistant'} data-kind="assistant" data-id={item.id}>
      {item.reasoning !== undefined && item.reasoning !== '' && <ReasoningBlock text={item.reasoning} streaming={item.streaming} />}
      {item.text !== '' ? (
        <MarkdownView className="cq-reply" text={item.text} streaming={item.streaming} />
      ) : (
        item.streaming && <div className="cq-reply cq-typing">…</div>
      )}
      {(input !== null || output !== null) && (
        <div className="cq-usage">
          {labels.tokens}
          {input !== null && <span>{labels.usageInput + ' ' + input}</span>}
          {output !== null && <span>{labels.usageOutput + ' ' + output}</span>}
        </div>
      )}
      {item.text !== '' && (
        <div className="cq-row-actions">
          <CopyButton text={item.text} />
          <ExportMenu text={item.text} disabled={item.streaming} />
        </div>
      )}
    </div>
  );
});
