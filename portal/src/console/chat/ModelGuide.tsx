// What an empty chat, and a project's start screen, offer above the input: the model guide while no model
// can answer, else a few starter prompts.

import { useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import './chat.css';

/** No provider has a key: sign in for the hosted models, or bring a key of one's own. */
export function ModelGuide(props: { onOpenCloudAccount?: () => void; onOpenLlmSettings?: () => void }) {
  const labels = useLabels();
  return (
    <div className="cq-model-guide">
      <Icon name="cpu" size={18} />
      <div className="cq-grow">
        <div className="cq-model-guide-title">{labels.llmQuickTitle}</div>
        <div className="cq-muted">{labels.llmMissingHint}</div>
      </div>
      {props.onOpenCloudAccount && (
        <ConsoleButton size="sm" onClick={props.onOpenCloudAccount}>
          {labels.llmQuickLogin}
        </ConsoleButton>
      )}
      <ConsoleButton size="sm" variant="primary" onClick={props.onOpenLlmSettings}>
        {labels.llmQuickHaveKey}
      </ConsoleButton>
    </div>
  );
}

/** Prompts that fill the input when chosen. */
export function Starters(props: { onPick: (text: string) => void }) {
  const labels = useLabels();
  return (
    <div className="cq-starters">
      <div className="cq-muted">{labels.startersTitle}</div>
      {[labels.starterAsk, labels.starterExplore, labels.starterBuild].map((text) => (
        <button key={text} type="button" className="cq-starter" onClick={() => props.onPick(text)}>
          {text}
        </button>
      ))}
    </div>
  );
}
