// The signed-out desktop: the local console in the frame's layout, with a one-time hint that closing the
// window keeps the app in the tray (where there is a tray to keep it in).

import { useEffect, useState } from 'react';
import { useI18n } from '../../i18n';
import { TopBar } from '../layout/TopBar';
import { navigate, useConsoleNav } from '../../context/router';
import { Icon } from '../../ui/widgets/Icon';
import { isDesktopShell, trayHasHost } from '../../lib/desktop';
import { LocalConsole } from './LocalConsole';

export const HINT_DISMISSED_PREFIX = 'vyagent.hintDismissed:';
const TRAY_HINT = HINT_DISMISSED_PREFIX + 'desktop-tray';

function hintDismissed(): boolean {
  try {
    return localStorage.getItem(TRAY_HINT) === '1';
  } catch {
    // Without storage the dismissal could not be kept: better no hint than one that never goes.
    return true;
  }
}

export function LocalShell() {
  const { t } = useI18n();
  const { nav, onNavChange } = useConsoleNav('/local');
  const [hint, setHint] = useState(false);
  // Only the desktop program stays in the tray when its window closes (a browser tab is simply gone), and
  // only while a tray host shows its icon: without one, closing the window quits.
  useEffect(() => {
    if (!isDesktopShell() || hintDismissed()) return;
    let alive = true;
    void trayHasHost().then((host) => {
      if (alive && host === true) setHint(true);
    });
    return () => {
      alive = false;
    };
  }, []);
  const login = () => navigate('/login');
  const dismiss = () => {
    setHint(false);
    try {
      localStorage.setItem(TRAY_HINT, '1');
    } catch {
      // See hintDismissed.
    }
  };

  // Without a local node the console itself says why and offers another try.
  return (
    <div className="layout" data-page="localShell">
      <TopBar local console onOpenCloud={login} />
      {hint && (
        <div className="frame-hint notice" role="status">
          <span>{t('local.trayHint')}</span>
          <button type="button" className="icon-btn" aria-label={t('common.close')} title={t('common.close')} onClick={dismiss}>
            <Icon name="close" size={14} />
          </button>
        </div>
      )}
      <main className="main main-flush">
        <h1 className="vy-sr-only">{t('local.title')}</h1>
        <LocalConsole nav={nav} onNavChange={onNavChange} onOpenCloudAccount={login} cloudLoggedIn={false} />
      </main>
    </div>
  );
}
