import { useCallback } from 'react';
import { TerminalsPanel, type TerminalEntry } from '../../../tools/terminal';
import { makeTab } from '../tabs';
import type { FrameSlotProps } from './slotProps';

/** The side panel of the rail's "terminal" button: a terminal opens in its tab, titled by its label. */
export function TerminalPanelSlot({ client, projectId, openTab }: FrameSlotProps) {
  const onOpenTerminal = useCallback((t: TerminalEntry) => openTab(makeTab('terminal', t.id, { label: t.label ?? '' })), [openTab]);
  return <TerminalsPanel client={client} projectId={projectId} onOpenTerminal={onOpenTerminal} />;
}
