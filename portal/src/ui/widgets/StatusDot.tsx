import { cx } from './cx';
import { statusTone } from './statusTone';

export interface StatusDotProps {
  status?: string | null;
  attention?: boolean;
  className?: string;
}

export function StatusDot({ status, attention, className }: StatusDotProps) {
  const tone = statusTone(status, attention);
  if (!tone) return null;
  return <span className={cx('cq-status-dot', 'cq-status-dot-' + tone, className)} aria-hidden="true" />;
}
