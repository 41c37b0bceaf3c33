import { useLabels } from '../../../ui/labels';
import type { FrameSlotProps } from './slotProps';

/** The side panel of the rail's "git" button. */
export function GitPanelSlot(_props: FrameSlotProps) {
  const labels = useLabels();
  return <div className="cq-frame-placeholder">{labels.railGit}</div>;
}
