import type { ReactNode } from 'react';
import { useI18n } from '../../i18n';
import { Button } from './Button';
import { Icon } from './Icon';

export function ErrorText({ children }: { children?: ReactNode }) {
  return <span className="error-text">{children}</span>;
}

export function ErrorState({ children, onRetry }: { children?: ReactNode; onRetry?: () => void }) {
  const { t } = useI18n();
  return (
    <div className="error-state" role="alert">
      <div className="error-state-text">{children}</div>
      {onRetry && (
        <Button size="small" onClick={onRetry}>
          <Icon name="refresh" size={14} />
          {t('common.retry')}
        </Button>
      )}
    </div>
  );
}
