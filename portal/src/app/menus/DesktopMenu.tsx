// The desktop's own switches: start at login and keep awake, then the update section. Nothing in a browser.

import { useEffect, useState } from 'react';
import { useI18n } from '../../i18n';
import { getAutostart, getKeepAwake, isDesktopShell, setAutostart, setKeepAwake } from '../../lib/desktop';
import { AboutUpdates } from './AboutUpdates';
import { MenuGroupTitle, MenuItem } from './menuParts';

export function DesktopMenu() {
  const { t } = useI18n();
  const [desktop] = useState(isDesktopShell);
  const [autostart, setAutostartShown] = useState(false);
  const [keepAwake, setKeepAwakeShown] = useState(false);

  useEffect(() => {
    if (!desktop) return;
    let alive = true;
    void Promise.all([getAutostart(), getKeepAwake()]).then(([a, k]) => {
      if (!alive) return;
      setAutostartShown(a === true);
      setKeepAwakeShown(k === true);
    });
    return () => {
      alive = false;
    };
  }, [desktop]);

  if (!desktop) return null;
  // The switch shows what the command answers: a failing command (null) shows off.
  const toggleAutostart = async () => setAutostartShown((await setAutostart(!autostart)) === true);
  const toggleKeepAwake = async () => setKeepAwakeShown((await setKeepAwake(!keepAwake)) === true);
  return (
    <>
      <section className="account-section desktop-menu" role="group" aria-label={t('desktop.menu')}>
        <MenuGroupTitle>{t('desktop.menu')}</MenuGroupTitle>
        <MenuItem role="menuitemcheckbox" icon="play" label={t('desktop.autostart')} checked={autostart} onSelect={() => void toggleAutostart()} />
        <MenuItem role="menuitemcheckbox" icon="clock" label={t('desktop.keepAwake')} checked={keepAwake} onSelect={() => void toggleKeepAwake()} />
      </section>
      <AboutUpdates />
    </>
  );
}
