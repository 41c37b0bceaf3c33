import { useLabels } from '../../../ui/labels';
import type { TabSlotProps } from './slotProps';
import { TabPlaceholder } from './TabPlaceholder';

/** A diff or commit tab of the git panel. */
export function GitTabSlot(props: TabSlotProps) {
  const labels = useLabels();
  return <TabPlaceholder tab={props.tab} text={labels.gitPick} />;
}
