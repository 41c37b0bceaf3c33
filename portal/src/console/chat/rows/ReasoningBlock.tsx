import { memo, useRef, useState } from 'react';
import { useLabels } from '../../../ui/labels';
import { MarkdownView } from '../../../ui/markdown';

/**
 * The reasoning of a reply: open while it streams; afterwards as the user left it, else open when it was
 * seen streaming. A reasoning that arrives complete (from history) starts closed.
 */
export const ReasoningBlock = memo(function ReasoningBlock({ text, streaming }: { text: string; streaming: boolean }) {
  const labels = useLabels();
  const [choice, setChoice] = useState<'open' | 'closed' | null>(null);
  const seenStreaming = useRef(false);
  if (streaming) seenStreaming.current = true;
  const open = streaming || (choice !== null ? choice === 'open' : seenStreaming.current);
  return (
    <div className={open ? 'cq-reasoning cq-open' : 'cq-reasoning'}>
      <button
        type="button"
        className="cq-reasoning-head"
        disabled={streaming}
        aria-expanded={open}
        onClick={() => setChoice(open ? 'closed' : 'open')}
      >
        <span className="cq-caret">{open ? '▾' : '▸'}</span>
        <span>{labels.tlReasoning}</span>
        {streaming && (
          <>
            <span className="cq-live-dot" aria-hidden="true" />
            <span className="cq-muted">{labels.runReasoning}</span>
          </>
        )}
      </button>
      {open &&
        (streaming ? (
          <div className="cq-reasoning-body cq-plain">{text}</div>
        ) : (
          <MarkdownView className="cq-reasoning-body" text={text} />
        ))}
    </div>
  );
});
