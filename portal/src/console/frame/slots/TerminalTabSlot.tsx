import { useCallback, useState } from 'react';
import { errorLabel, formatLabel, useLabels, type ConsoleLabels } from '../../../ui/labels';
import { LazyTerminalView, reopenedTerminalName } from '../../../tools/terminal';
import { makeTab } from '../tabs';
import type { TabSlotProps } from './slotProps';
import { CodedError } from '../../../lib/codedError';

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

/**
 * A terminal tab. Asking the agent starts a chat with the output as the start screen would; an exited
 * terminal is reopened as a new terminal, which takes the old one's tab (the old one stays listed with its
 * history, so a numbered name moves on to a number no terminal has).
 */
export function TerminalTabSlot({ client, projectId, tab, active, openTab, closeTab, askAgent }: TabSlotProps) {
  const labels = useLabels();
  const label = tab.label || tab.ref;
  const onAskAi = useCallback(
    async ({ text, question }: { text: string; question: string }) => {
      if (!askAgent) return;
      await askAgent(terminalQuestion(label, text, question, labels));
    },
    [askAgent, label, labels],
  );
  const [reopenError, setReopenError] = useState('');
  const onReopen = useCallback(async () => {
    setReopenError('');
    try {
      // Without the list the exited terminal is still known to hold its own name.
      const listed = await client.listTerminals<{ label?: unknown }>(projectId).catch(() => []);
      const taken = (listed ?? []).map((t) => (typeof t?.label === 'string' ? t.label : null));
      const name = reopenedTerminalName(labels.termDefaultName, tab.label ?? '', taken);
      const created = await client.createTerminal<{ id?: unknown; label?: unknown }>(projectId, name);
      if (typeof created?.id !== 'string') throw new CodedError('no_terminal_id', 'the node named no terminal');
      // The old tab goes first, so that the new one is what stays in front.
      closeTab(tab.id);
      openTab(makeTab('terminal', created.id, { label: typeof created.label === 'string' && created.label ? created.label : name || label }));
    } catch (e) {
      setReopenError(errorLabel(labels, e));
    }
  }, [client, projectId, tab.id, tab.label, label, labels, openTab, closeTab]);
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
