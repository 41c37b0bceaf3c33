import { useI18n } from '../../../i18n';

const SOURCES: Readonly<Record<string, { key: string; className: string }>> = {
  admin: { key: 'admin.rcAdmin', className: 'badge badge-warn' },
  user: { key: 'admin.rcUser', className: 'badge badge-ok' },
  bonus: { key: 'admin.rcBonus', className: 'badge' },
};
const OTHER = { key: 'admin.rcOther', className: 'badge' };

/** Where a wallet credit came from: an administrator, the user's own payment, the signup bonus, or other. */
export function WalletSourceBadge({ source }: { source: string }) {
  const { t } = useI18n();
  const { key, className } = Object.prototype.hasOwnProperty.call(SOURCES, source) ? SOURCES[source] : OTHER;
  return <span className={className}>{t(key)}</span>;
}
