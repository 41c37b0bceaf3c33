import { useCallback, useRef, useState, type ComponentType, type ReactNode } from 'react';

/** What the console needs of the hosted-model top-up dialog. */
export interface TopupDialogProps {
  /** Starting amount as text; absent: the dialog's own default. */
  initialAmount?: string;
  /** The user dismissed the dialog. */
  onClose: () => void;
  /** The top-up is finished. */
  onDone: () => void;
}

/** The whole number a top-up for `amount` starts at (at least 1), or nothing for an amount that is not above 0. */
export function topupInitialAmount(amount: unknown): string | undefined {
  if (typeof amount !== 'number' || !Number.isFinite(amount) || amount <= 0) return undefined;
  return String(Math.max(1, Math.ceil(amount)));
}

/**
 * Opens the top-up dialog for a shortfall; `node` is what the caller renders. The done callback runs once,
 * when the dialog reports the top-up finished; dismissing the dialog calls nothing.
 */
export function useTopupDialog(TopupDialog: ComponentType<TopupDialogProps>): {
  open: (amount?: number, onDone?: () => void) => void;
  node: ReactNode;
} {
  const [shown, setShown] = useState<{ initialAmount?: string } | null>(null);
  const doneRef = useRef<(() => void) | undefined>();

  const open = useCallback((amount?: number, onDone?: () => void) => {
    doneRef.current = onDone;
    setShown({ initialAmount: topupInitialAmount(amount) });
  }, []);

  const close = useCallback(() => {
    doneRef.current = undefined;
    setShown(null);
  }, []);

  const done = useCallback(() => {
    const callback = doneRef.current;
    doneRef.current = undefined;
    setShown(null);
    callback?.();
  }, []);

  const node = shown ? <TopupDialog initialAmount={shown.initialAmount} onClose={close} onDone={done} /> : null;
  return { open, node };
}
