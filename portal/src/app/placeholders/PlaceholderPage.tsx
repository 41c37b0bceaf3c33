// Stand-in for a page that is not built yet: it names itself so that the frame's routing can be seen.

import { useI18n } from '../../i18n';

export function PlaceholderPage({ page }: { page: string }) {
  const { t } = useI18n();
  return (
    <section className="page-placeholder" data-page={page}>
      <h1>{t('app.title')}</h1>
      <p className="page-placeholder-name">{page}</p>
    </section>
  );
}
