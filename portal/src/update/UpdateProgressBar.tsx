// The download and install progress of a release.

import './update.css';
import { useI18n } from '../i18n';
import type { UpdateProgress } from '../lib/desktop';
import { cx } from '../ui/widgets/cx';

/** Bytes as whole kilobytes with en-US grouping: 1,536,000 bytes give "1,500 KB". */
export function formatKilobytes(bytes: number): string {
  return Math.round(bytes / 1024).toLocaleString('en-US') + ' KB';
}

export function UpdateProgressBar({ progress }: { progress: UpdateProgress }) {
  const { t } = useI18n();
  if (progress.phase === 'failed') {
    return (
      <p className="update-error" role="alert">
        {t('update.downloadFailed')}
      </p>
    );
  }
  const total = progress.total ?? 0;
  const percent = total > 0 ? Math.min(100, Math.floor((progress.downloaded / total) * 100)) : undefined;
  const totalText = total > 0 ? formatKilobytes(total) : undefined;
  const installing = progress.phase === 'installing';
  let label: string;
  if (installing) label = t('update.installingPhase');
  else if (progress.phase === 'downloaded') label = t('update.downloaded', { size: totalText ?? formatKilobytes(progress.downloaded) });
  else if (totalText) label = t('update.downloading', { got: formatKilobytes(progress.downloaded), total: totalText });
  else label = t('update.downloadingUnknown', { got: formatKilobytes(progress.downloaded) });
  const indeterminate = installing || percent === undefined;
  return (
    <div className="update-progress">
      <div className="update-progress-meta">
        <span>{label}</span>
        {percent !== undefined && !installing && <span>{percent}%</span>}
      </div>
      <div
        className={cx('update-progress-track', indeterminate && 'is-indeterminate')}
        role="progressbar"
        aria-label={t('update.progressLabel')}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
      >
        <div className="update-progress-fill" style={indeterminate ? undefined : { width: percent + '%' }} />
      </div>
    </div>
  );
}
