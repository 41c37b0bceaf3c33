// The copy button beside every code and command: copies, then says for 1.5 s whether it worked.

import { useEffect, useRef, useState } from 'react';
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
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  const copy = async () => {
    const ok = await copyToClipboard(text);
    if (timer.current) clearTimeout(timer.current);
    setOutcome(ok ? 'done' : 'failed');
    timer.current = setTimeout(() => setOutcome('idle'), COPY_FEEDBACK_MS);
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
