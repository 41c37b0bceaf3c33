import { useI18n } from '../../i18n';
import { Button } from '../../ui/widgets/Button';

export interface AdminPagerProps {
  /** 0-based. */
  page: number;
  pages: number;
  total: number;
  onChange: (page: number) => void;
}

export function AdminPager({ page, pages, total, onChange }: AdminPagerProps) {
  const { t } = useI18n();
  return (
    <div className="admin-pager">
      <Button size="small" disabled={page <= 0} onClick={() => onChange(page - 1)}>
        {t('admin.prev')}
      </Button>
      <span className="muted">{t('admin.pageInfo', { page: page + 1, pages, total })}</span>
      <Button size="small" disabled={page + 1 >= pages} onClick={() => onChange(page + 1)}>
        {t('admin.next')}
      </Button>
    </div>
  );
}
