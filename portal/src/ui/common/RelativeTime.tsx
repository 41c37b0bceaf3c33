import { useEffect, useState } from 'react';
import { Tooltip } from '../widgets/Tooltip';
import { formatFullDate, timeAgo } from './formatters';
import { usePageLanguage } from './usePageLanguage';

/** How often the label must change: every second in the first minute, then every 10 s, then every minute. */
export function refreshInterval(distanceMs: number): number {
  const d = Math.abs(distanceMs);
  if (d < 60_000) return 1_000;
  if (d < 3_600_000) return 10_000;
  return 60_000;
}

// Formatted when its tooltip opens, not as the row draws: a list of times would otherwise format every row's
// date, and a language's first date format builds its tables (milliseconds of the console's first screen).
function FullDate({ ms, language }: { ms: number; language: string }) {
  return <>{formatFullDate(ms, language)}</>;
}

/** "3分前" with the full date in a tooltip, kept current while it is shown and in the page's language. */
export function RelativeTime({ iso, className }: { iso?: string | null; className?: string }) {
  const language = usePageLanguage();
  const ms = iso ? Date.parse(iso) : Number.NaN;
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    if (!Number.isFinite(ms)) return;
    const timer = setTimeout(() => setNow(Date.now()), refreshInterval(Date.now() - ms));
    return () => clearTimeout(timer);
  }, [ms, now]);

  if (!iso) return null;
  if (!Number.isFinite(ms)) return <span className={className}>{iso}</span>;
  return (
    <Tooltip content={<FullDate ms={ms} language={language} />}>
      <span className={className}>{timeAgo(ms, now, language)}</span>
    </Tooltip>
  );
}
