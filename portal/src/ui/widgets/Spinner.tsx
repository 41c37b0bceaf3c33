import type { ReactNode } from 'react';
import { useI18n } from '../../i18n';

export function Spinner({ text }: { text?: ReactNode }) {
  const { t } = useI18n();
  return (
    <div className="spinner" role="status">
      <span className="spinner-ring" aria-hidden="true" />
      <span className="spinner-text">{text ?? t('common.loading')}</span>
    </div>
  );
}
