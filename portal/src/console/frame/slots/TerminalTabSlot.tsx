import { useCallback } from 'react';
import { formatLabel, useLabels, type ConsoleLabels } from '../../../ui/labels';
import { LazyTerminalView } from '../../../tools/terminal';
import { makeTab } from '../tabs';
import type { TabSlotProps } from './slotProps';

/** The question that starts a chat about a terminal's output, in the language the chat is started in. */
export function terminalQuestion(label: string, output: string, question: string, labels: Readonly<ConsoleLabels>): string {
  return [
    formatLabel(labels.termAskAiIntro, { label }),
    '',
    '~~~',
    output.trim(),
    '~~~',
    '',
    question.trim() ? formatLabel(labels.termAskAiQuestion, { question: question.trim() }) : labels.termAskAiDefault,
  ].join('\n');
}

/** A terminal tab; asking the agent starts a new chat with the output and opens it. */
export function TerminalTabSlot({ client, projectId, tab, active, openTab }: TabSlotProps) {
  const labels = useLabels();
  const label = tab.label || tab.ref;
  const onAskAi = useCallback(
    async ({ text, question }: { text: string; question: string }) => {
      const state = await client.createSession(projectId, undefined, labels.lang);
      await client.submitTurn(projectId, state.sessionId, terminalQuestion(label, text, question, labels));
      openTab(makeTab('session', state.sessionId));
    },
    [client, projectId, labels, label, openTab],
  );
  return <LazyTerminalView client={client} projectId={projectId} terminalId={tab.ref} label={label} active={active} onAskAi={onAskAi} />;
}
