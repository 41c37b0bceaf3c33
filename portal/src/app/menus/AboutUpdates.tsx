// The menus' update section in the desktop: the version, a manual check, a release to restart into, and
// the notices about an update that did not take effect or an old install left behind.

import { useEffect, useState } from 'react';
import { useI18n } from '../../i18n';
import {
  checkForUpdate,
  clearPendingUpdate,
  downloadUpdate,
  getAppVersion,
  getDebugInfo,
  installUpdate,
  isDesktopBuild,
  onUpdateProgress,
  type DebugInfo,
  type UpdateInfo,
  type UpdateProgress,
} from '../../lib/desktop';
import { Button } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { MenuGroupTitle } from './menuParts';
import { snoozeUpdate } from '../../update/updateSnooze';
import { UpdateProgressBar } from '../../update/UpdateProgressBar';

export function AboutUpdates() {
  const { t } = useI18n();
  const [desktop, setDesktop] = useState(false);
  const [version, setVersion] = useState<string | null>(null);
  const [debugInfo, setDebugInfo] = useState<DebugInfo | null>(null);
  const [release, setRelease] = useState<UpdateInfo | null>(null);
  const [progress, setProgress] = useState<UpdateProgress | null>(null);
  const [checking, setChecking] = useState(false);
  const [updating, setUpdating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);

  useEffect(() => {
    if (!isDesktopBuild()) return;
    setDesktop(true);
    let alive = true;
    void getAppVersion().then((v) => alive && setVersion(v));
    void getDebugInfo().then(
      (d) => alive && setDebugInfo(d),
      () => {},
    );
    const stop = onUpdateProgress((p) => setProgress(p));
    return () => {
      alive = false;
      stop();
    };
  }, []);

  if (!desktop) return null;

  const check = async () => {
    setChecking(true);
    setError(null);
    setInfo(null);
    try {
      const found = await checkForUpdate();
      setRelease(found);
      setProgress(null);
      if (!found) setInfo(t('desktop.upToDate'));
      else void downloadUpdate().catch(() => {});
    } catch {
      setError(t('desktop.checkFailed'));
    } finally {
      setChecking(false);
    }
  };

  const restart = async () => {
    setUpdating(true);
    setError(null);
    try {
      await installUpdate();
    } catch {
      setError(t('desktop.updateFailed'));
      setProgress(null);
      setUpdating(false);
    }
  };

  const later = () => {
    if (release) snoozeUpdate(release.version);
    setRelease(null);
    setProgress(null);
    // Postponed is not up to date: the section simply offers the check again.
    void clearPendingUpdate();
  };

  const pending = debugInfo?.pendingUpdate;
  const legacy = debugInfo?.legacyInstalls ?? [];
  return (
    <section className="account-section about-updates">
      <MenuGroupTitle>{t('about.title')}</MenuGroupTitle>
      {version && <div className="about-version muted">{t('about.version', { v: version })}</div>}
      {error && (
        <p className="msg-err" role="alert">
          {error}
        </p>
      )}
      {info && <p className="msg-ok">{info}</p>}
      {pending && (
        <p className="notice notice-warn" role="alert">
          {t('desktop.updateNotApplied', { cur: debugInfo?.version ?? '', want: pending.version })}
        </p>
      )}
      {legacy.length > 0 && (
        <p className="notice notice-warn" role="alert">
          {t('desktop.legacyInstall', { dir: legacy[0] })}
        </p>
      )}
      {release ? (
        <div className="about-release">
          <div>{t('desktop.updateAvailable', { v: release.version })}</div>
          {progress && progress.version === release.version && <UpdateProgressBar progress={progress} />}
          <div className="row">
            <Button size="small" onClick={later}>
              {t('desktop.later')}
            </Button>
            <Button size="small" variant="primary" disabled={updating} onClick={() => void restart()}>
              {updating ? t('desktop.updating') : t('desktop.restartUpdate')}
            </Button>
          </div>
        </div>
      ) : (
        <button type="button" role="menuitem" className="menu-item" disabled={checking} onClick={() => void check()}>
          <Icon name="refresh" size={16} className="menu-item-icon" />
          <span className="menu-item-label">{checking ? t('desktop.checking') : t('desktop.checkUpdate')}</span>
        </button>
      )}
    </section>
  );
}
