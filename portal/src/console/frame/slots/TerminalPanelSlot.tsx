import { useLabels } from '../../../ui/labels';
import type { FrameSlotProps } from './slotProps';

/** The side panel of the rail's "terminal" button. */
export function TerminalPanelSlot(_props: FrameSlotProps) {
  const labels = useLabels();
  return <div className="cq-frame-placeholder">{labels.railTerminal}</div>;
}
