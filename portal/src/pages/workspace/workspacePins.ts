// The frame's pins for the workspace's tabs. The tabs are also mounted without the frame (the page's own
// tests), and then order without any pins.

import { usePins, type PinsValue } from '../../context/layout/PinsProvider';

export type WorkspacePins = Pick<PinsValue, 'isPinned' | 'togglePin'>;

const NO_PINS: WorkspacePins = { isPinned: () => false, togglePin: async () => {} };

export function useWorkspacePins(): WorkspacePins {
  try {
    return usePins();
  } catch {
    return NO_PINS;
  }
}
