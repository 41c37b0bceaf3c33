// The application's version on the welcome and sign-in pages; ten quick taps unlock the debug tools.

import { useEffect, useRef, useState } from 'react';
import { useI18n } from '../../i18n';
import { getAppVersion } from '../../lib/desktop';
import { cx } from '../../ui/widgets/cx';
import { isDebugEnabled, openDebugTools, setDebugEnabled, useDebugEnabled } from './debugFlag';

export const TAP_RESET_MS = 1_500;
export const TAPS_TO_DEBUG = 10;
export const TAP_HINT_FROM = 5;

export function VersionBadge({ className = '' }: { className?: string }) {
  const { t } = useI18n();
  const debug = useDebugEnabled();
  const [version, setVersion] = useState<string | null>(null);
  const [taps, setTaps] = useState(0);
  const timer = useRef<ReturnType<typeof setTimeout>>();

  useEffect(() => {
    let alive = true;
    void getAppVersion().then((v) => alive && setVersion(v));
    return () => {
      alive = false;
      clearTimeout(timer.current);
    };
  }, []);

  const tap = () => {
    if (isDebugEnabled()) {
      openDebugTools();
      return;
    }
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setTaps(0), TAP_RESET_MS);
    const next = taps + 1;
    if (next >= TAPS_TO_DEBUG) {
      setDebugEnabled(true);
      setTaps(0);
    } else {
      setTaps(next);
    }
  };

  return (
    <span className={cx('version-badge', className)}>
      <button type="button" className="version-badge-btn" title={debug ? t('debug.openHint') : undefined} onClick={tap}>
        {version ? 'v' + version : 'dev'}
      </button>
      {!debug && taps >= TAP_HINT_FROM && <span className="version-badge-hint">{t('debug.tapMore', { n: TAPS_TO_DEBUG - taps })}</span>}
      {debug && (
        <button type="button" className="version-badge-debug" onClick={openDebugTools}>
          {t('debug.badge')}
        </button>
      )}
    </span>
  );
}
