import { useLabels } from '../../../ui/labels';
import type { TabSlotProps } from './slotProps';
import { TabPlaceholder } from './TabPlaceholder';

/** A terminal tab. */
export function TerminalTabSlot(props: TabSlotProps) {
  const labels = useLabels();
  return <TabPlaceholder tab={props.tab} text={labels.railTerminal} />;
}
