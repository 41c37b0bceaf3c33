import { useI18n } from '../../i18n';
import { Badge } from '../../ui/widgets/Badge';

const STATUS_KEYS: Readonly<Record<string, string>> = { disabled: 'admin.statusDisabled', deleted: 'admin.statusDeleted' };

/** An account's status; anything the console does not know reads as active, but only "active" is green. */
export function UserStatusBadge({ status }: { status: string | null | undefined }) {
  const { t } = useI18n();
  const key = status && Object.prototype.hasOwnProperty.call(STATUS_KEYS, status) ? STATUS_KEYS[status] : 'admin.statusActive';
  return <Badge ok={status === 'active'}>{t(key)}</Badge>;
}
