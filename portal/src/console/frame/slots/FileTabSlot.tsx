import { useLabels } from '../../../ui/labels';
import type { TabSlotProps } from './slotProps';
import { TabPlaceholder } from './TabPlaceholder';

/** A file tab: the file's viewer or editor. */
export function FileTabSlot(props: TabSlotProps) {
  const labels = useLabels();
  return <TabPlaceholder tab={props.tab} text={labels.filePick} />;
}
