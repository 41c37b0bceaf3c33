// The hosted-model balance opened from a chat's "view balance" button. The console frame owns it when it
// hosts chats (one dialog and one top-up time for all its tabs); a chat view shown without that wiring
// opens its own, so the button never does nothing.

import { useCallback, useState, type ReactNode } from 'react';
import type { NodeClient } from '../../lib/node';
import { lazyPart } from '../../ui/common/lazyPart';

const LlmBalanceDialog = lazyPart(() => import('../../tools/llm/LlmBalanceDialog').then((m) => m.LlmBalanceDialog));

export interface BalanceDialog {
  /** Opens the balance for the amount a request needed (null when unknown). */
  show: (needed: number | null) => void;
  /** Time of the last top-up finished from this dialog; the chats offer their last message again. */
  topupDoneAt: number | null;
  /** What the owner renders. */
  node: ReactNode;
}

/** `onOpenTopup`(amount, done): the app's top-up; "done" closes the balance and records the time. */
export function useBalanceDialog(client: NodeClient | null, onOpenTopup?: (amount: number | null, onDone: () => void) => void): BalanceDialog {
  const [needed, setNeeded] = useState<number | null | undefined>(undefined);
  const [topupDoneAt, setTopupDoneAt] = useState<number | null>(null);
  const show = useCallback((amount: number | null) => setNeeded(amount), []);
  const close = useCallback(() => setNeeded(undefined), []);
  const onTopup = onOpenTopup
    ? (amount: number | null) =>
        onOpenTopup(amount, () => {
          setNeeded(undefined);
          setTopupDoneAt(Date.now());
        })
    : undefined;
  const node =
    needed !== undefined && client ? <LlmBalanceDialog client={client} needed={needed} onTopup={onTopup} onClose={close} /> : null;
  return { show, topupDoneAt, node };
}
