import { useEffect, useRef, useState } from 'react';

/**
 * The text, updated at most once per interval while streaming: a change shows at once when the last
 * update is old enough, else one update is scheduled for the end of the interval with the text current
 * then. Outside streaming every change shows at once.
 */
export function useThrottledText(text: string, streaming: boolean, interval = 100): string {
  const [shown, setShown] = useState(text);
  const lastUpdate = useRef(0);
  const latest = useRef(text);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  latest.current = text;

  useEffect(() => {
    const cancel = () => {
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
    };
    if (!streaming) {
      cancel();
      lastUpdate.current = Date.now();
      setShown(text);
      return;
    }
    if (timer.current !== null) return;
    const since = Date.now() - lastUpdate.current;
    if (since >= interval) {
      lastUpdate.current = Date.now();
      setShown(text);
      return;
    }
    timer.current = setTimeout(() => {
      timer.current = null;
      lastUpdate.current = Date.now();
      setShown(latest.current);
    }, interval - since);
  }, [text, streaming, interval]);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  return streaming ? shown : text;
}
