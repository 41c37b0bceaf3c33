import { useCallback } from 'react';
import { useLabels } from '../../../ui/labels';
import { LazyTerminalView } from '../../../tools/terminal';
import { makeTab } from '../tabs';
import type { TabSlotProps } from './slotProps';

/** The question that starts a chat about a terminal's output. */
export function terminalQuestion(label: string, output: string, question: string): string {
  return [
    `我在控制台终端「${label}」里看到下面这些输出（可能已经过时）：`,
    '',
    '~~~',
    output.trim(),
    '~~~',
    '',
    question.trim() ? `问题：${question.trim()}` : '请帮我看看这哪里有问题。',
  ].join('\n');
}

/** A terminal tab; asking the agent starts a new chat with the output and opens it. */
export function TerminalTabSlot({ client, projectId, tab, active, openTab }: TabSlotProps) {
  const labels = useLabels();
  const label = tab.label || tab.ref;
  const onAskAi = useCallback(
    async ({ text, question }: { text: string; question: string }) => {
      const state = await client.createSession(projectId, undefined, labels.lang);
      await client.submitTurn(projectId, state.sessionId, terminalQuestion(label, text, question));
      openTab(makeTab('session', state.sessionId));
    },
    [client, projectId, labels.lang, label, openTab],
  );
  return <LazyTerminalView client={client} projectId={projectId} terminalId={tab.ref} label={label} active={active} onAskAi={onAskAi} />;
}
