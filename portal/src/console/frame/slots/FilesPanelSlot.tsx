import { useLabels } from '../../../ui/labels';
import type { FrameSlotProps } from './slotProps';

/** The side panel of the rail's "files" button. */
export function FilesPanelSlot(_props: FrameSlotProps) {
  const labels = useLabels();
  return <div className="cq-frame-placeholder">{labels.railFiles}</div>;
}
