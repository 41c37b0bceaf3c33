// The copy button beside every code and command: copies, then says for 1.5 s whether it worked.

import { useEffect, useState } from 'react';
import { useI18n } from '../../i18n';
import { Button } from '../../ui/widgets/Button';
import { cx } from '../../ui/widgets/cx';
import { Icon } from '../../ui/widgets/Icon';
import { Tooltip } from '../../ui/widgets/Tooltip';
import { copyToClipboard } from './clipboard';

export const COPY_FEEDBACK_MS = 1500;

export function CopyText({ text, className, title }: { text: string; className?: string; title?: string }) {
  const { t } = useI18n();
  const [outcome, setOutcome] = useState<'idle' | 'done' | 'failed'>('idle');
  const [copies, setCopies] = useState(0);
  // The 1.5 s count from when the page shows the outcome, not from when the copy ended: a busy machine can
  // take longer than that to draw, and the outcome would go unseen. Each copy starts the time again.
  useEffect(() => {
    if (copies === 0) return;
    const timer = setTimeout(() => setOutcome('idle'), COPY_FEEDBACK_MS);
    return () => clearTimeout(timer);
  }, [copies]);

  const copy = async () => {
    const ok = await copyToClipboard(text);
    setOutcome(ok ? 'done' : 'failed');
    setCopies((n) => n + 1);
  };

  const label = outcome === 'done' ? t('common.copied') : outcome === 'failed' ? t('common.copyFailed') : t('common.copy');
  return (
    <Tooltip content={title ?? t('common.copy')}>
      <Button
        variant="ghost"
        size="small"
        className={cx('copy-text', outcome === 'done' && 'is-done', outcome === 'failed' && 'is-failed', className)}
        onClick={() => void copy()}
      >
        <Icon name={outcome === 'done' ? 'check' : 'copy'} size={13} />
        <span aria-live="polite">{label}</span>
      </Button>
    </Tooltip>
  );
}
