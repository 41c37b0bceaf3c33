import { useCallback, useEffect, useRef } from 'react';

/**
 * Whether the component (a dialog) is still shown: an answer that arrives after its dialog closed is
 * dropped instead of redirecting the window or calling the opener back.
 */
export function useStillOpen(): () => boolean {
  const open = useRef(true);
  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);
  return useCallback(() => open.current, []);
}
