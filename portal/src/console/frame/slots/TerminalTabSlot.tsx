import { useCallback, useState } from 'react';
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

/**
 * A terminal tab. Asking the agent starts a chat with the output as the start screen would; an exited
 * terminal is reopened as a new terminal of the same name, which takes the old one's tab.
 */
export function TerminalTabSlot({ client, projectId, tab, active, openTab, closeTab, askAgent }: TabSlotProps) {
  const label = tab.label || tab.ref;
  const onAskAi = useCallback(
    async ({ text, question }: { text: string; question: string }) => {
      if (!askAgent) return;
      await askAgent(terminalQuestion(label, text, question));
    },
    [askAgent, label],
  );
  const [reopenError, setReopenError] = useState('');
  const onReopen = useCallback(async () => {
    setReopenError('');
    try {
      const created = await client.createTerminal<{ id?: unknown; label?: unknown }>(projectId, tab.label);
      if (typeof created?.id !== 'string') throw new Error('no terminal id');
      // The old tab goes first, so that the new one is what stays in front.
      closeTab(tab.id);
      openTab(makeTab('terminal', created.id, { label: typeof created.label === 'string' && created.label ? created.label : label }));
    } catch (e) {
      setReopenError(e instanceof Error ? e.message : String(e));
    }
  }, [client, projectId, tab.id, tab.label, label, openTab, closeTab]);
  return (
    <LazyTerminalView
      client={client}
      projectId={projectId}
      terminalId={tab.ref}
      label={label}
      active={active}
      onReopen={() => void onReopen()}
      reopenError={reopenError}
      onAskAi={askAgent ? onAskAi : undefined}
    />
  );
}
