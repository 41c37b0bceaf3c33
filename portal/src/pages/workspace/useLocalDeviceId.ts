// Which of the account's devices is this computer. The local node is asked when the page opens and again
// whenever the caller learns that the devices may have changed, so the "This device" tag follows a link,
// restart or reset of the node while the program runs instead of what the page was told as it loaded.

import { useCallback, useState } from 'react';
import { getLocalNode } from '../../lib/desktop/env';
import { localDeviceId } from '../../lib/desktop/localNodeFleet';
import { useLatestGuard } from '../common';

export interface LocalDevice {
  /** The Hub's id of this computer's node; null outside the desktop or while the node is not linked. */
  localDeviceId: string | null;
  /** Asks the node again; of overlapping asks, only the newest answer counts. */
  refreshLocalDeviceId: () => void;
}

export function useLocalDeviceId(): LocalDevice {
  const [id, setId] = useState<string | null>(() => getLocalNode()?.descriptor.id ?? null);
  const guard = useLatestGuard();
  const refresh = useCallback(() => {
    if (!getLocalNode()) return;
    const ticket = guard.next();
    void localDeviceId().then((next) => {
      if (guard.isLatest(ticket)) setId(next);
    });
  }, [guard]);
  return { localDeviceId: id, refreshLocalDeviceId: refresh };
}
