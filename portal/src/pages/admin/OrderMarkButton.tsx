import { useI18n } from '../../i18n';
import { Button } from '../../ui/widgets/Button';

/** What an administrator may mark an order as next: an open order paid, a paid one refunded, nothing else. */
export function nextOrderStatus(status: string): 'paid' | 'refunded' | null {
  return status === 'created' ? 'paid' : status === 'paid' ? 'refunded' : null;
}

export function OrderMarkButton({ status, disabled, onMark }: { status: string; disabled: boolean; onMark: (next: 'paid' | 'refunded') => void }) {
  const { t } = useI18n();
  const next = nextOrderStatus(status);
  if (!next) return null;
  return (
    <Button size="small" variant={next === 'paid' ? 'primary' : 'danger'} disabled={disabled} onClick={() => onMark(next)}>
      {next === 'paid' ? t('admin.markPaid') : t('admin.markRefunded')}
    </Button>
  );
}
