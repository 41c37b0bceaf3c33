import { useI18n } from '../../i18n';

/** The placeholder of a page whose code is still loading. */
export function PageSkeleton() {
  const { t } = useI18n();
  return (
    <div className="page-skeleton" role="status" aria-busy="true" aria-label={t('common.loading')}>
      <div className="sk-line sk-title" />
      <div className="sk-cards">
        <div className="sk-card" />
        <div className="sk-card" />
        <div className="sk-card" />
      </div>
      <div className="sk-line" />
      <div className="sk-line sk-short" />
    </div>
  );
}
