// The application's update dialogs, mounted once beside the root component: a release found by the
// background checker or by the tray's "check for updates", its download and install, the first start
// after an install from here, and the tray check's other answers: nothing newer, or the check failed (the
// same words as the menu's own check).

import { lazy, Suspense, useEffect, useRef, useState, type ReactNode } from 'react';
import { useI18n } from '../i18n';
import {
  clearPendingUpdate,
  getAppVersion,
  installUpdate,
  isDesktopBuild,
  onShellEvent,
  onUpdateProgress,
  type UpdateInfo,
  type UpdateProgress,
} from '../lib/desktop';
import { Button } from '../ui/widgets/Button';
import { Icon } from '../ui/widgets/Icon';
import { checkUpdateNow, startUpdateChecker } from './updateChecker';
import { forgetInstalledVersion, readInstalledVersion, rememberInstalledVersion, snoozeUpdate } from './updateSnooze';
import { UpdateProgressBar } from './UpdateProgressBar';
import './update.css';

export const CHECK_UPDATE_EVENT = 'vy://check-update';

// The checker runs from the start; the dialog widget is fetched when there is something to show.
const Dialog = lazy(() => import('../ui/widgets/Modal').then((m) => ({ default: m.Dialog })));
const shown = (dialog: ReactNode) => <Suspense fallback={null}>{dialog}</Suspense>;

export function UpdateDialog() {
  return isDesktopBuild() ? <DesktopUpdateDialog /> : null;
}

function DesktopUpdateDialog() {
  const { t } = useI18n();
  const [release, setRelease] = useState<UpdateInfo | null>(null);
  const [progress, setProgress] = useState<UpdateProgress | null>(null);
  const [installing, setInstalling] = useState(false);
  const [failed, setFailed] = useState(false);
  const [upToDate, setUpToDate] = useState(false);
  const [checkFailed, setCheckFailed] = useState(false);
  const [justInstalled, setJustInstalled] = useState<string | null>(null);
  // Read while rendering, so that a second run of the effects (strict mode) still sees it; removed by the
  // effect below whatever it turns out to be.
  const [installedRecord] = useState(readInstalledVersion);

  // The record says which version the last "Update now" was installing. It is shown only when that is the
  // version running now: an install that failed, or a start of the old program, claims nothing.
  useEffect(() => {
    if (installedRecord === null) return;
    forgetInstalledVersion();
    let alive = true;
    void getAppVersion().then((running) => {
      if (alive && running !== null && running === installedRecord) setJustInstalled(installedRecord);
    });
    return () => {
      alive = false;
    };
  }, [installedRecord]);

  const offerRef = useRef((found: UpdateInfo) => {
    setFailed(false);
    setUpToDate(false);
    setProgress(null);
    setRelease(found);
  });

  useEffect(() => {
    const offer = offerRef.current;
    const stopChecker = startUpdateChecker({
      onUpdate: offer,
      onError: (message) => console.warn('[update] 自动检查失败：' + message),
    });
    const stopTray = onShellEvent(CHECK_UPDATE_EVENT, () => {
      checkUpdateNow({ onUpdate: offer }).then(
        (found) => {
          setCheckFailed(false);
          if (!found) setUpToDate(true);
        },
        (err) => {
          // The user asked: the answer shows whether or not a release is already on offer (the offer's own
          // "update failed" is about installing it, which this is not).
          console.warn('[update] 手动检查失败:', err);
          setCheckFailed(true);
          setUpToDate(false);
        },
      );
    });
    const stopProgress = onUpdateProgress(setProgress);
    return () => {
      stopChecker();
      stopTray();
      stopProgress();
    };
  }, []);

  const later = () => {
    if (release) snoozeUpdate(release.version);
    setRelease(null);
    setProgress(null);
    void clearPendingUpdate();
  };

  const updateNow = async () => {
    setInstalling(true);
    setFailed(false);
    const version = release?.version ?? '';
    if (version) rememberInstalledVersion(version);
    try {
      await installUpdate();
      // On success the installer replaces the program and it restarts; nothing follows here.
    } catch (err) {
      console.warn('[update] 安装失败:', err);
      // Nothing was installed, so the next start has nothing to announce.
      forgetInstalledVersion();
      setFailed(true);
      setProgress(null);
      setInstalling(false);
    }
  };

  const matching = release && progress && progress.version === release.version ? progress : null;
  const ignore = () => {};

  if (installing) {
    return shown(
      <Dialog title={t('update.title')} icon="download" onClose={ignore} className="update-dialog">
        {matching?.phase !== 'downloading' && <p className="modal-hint">{t('update.installingHint')}</p>}
        {matching && <UpdateProgressBar progress={matching} />}
      </Dialog>
    );
  }
  if (justInstalled) {
    const close = () => setJustInstalled(null);
    return shown(
      <Dialog title={t('update.doneTitle')} icon="check" onClose={close} className="update-dialog">
        <p className="modal-hint">{t('update.doneDesc', { v: justInstalled })}</p>
        <div className="modal-actions">
          <Button variant="primary" onClick={close}>
            {t('update.doneOk')}
          </Button>
        </div>
      </Dialog>
    );
  }
  if (checkFailed) {
    const close = () => setCheckFailed(false);
    return shown(
      <Dialog title={t('desktop.checkUpdate')} icon="info" onClose={close} className="update-dialog">
        <p className="modal-hint" role="alert">
          {t('desktop.checkFailed')}
        </p>
        <div className="modal-actions">
          <Button onClick={close}>{t('update.doneOk')}</Button>
        </div>
      </Dialog>
    );
  }
  if (upToDate) {
    const close = () => setUpToDate(false);
    return shown(
      <Dialog title={t('update.title')} icon="check" onClose={close} className="update-dialog">
        <p className="modal-hint">{t('desktop.upToDate')}</p>
        <div className="modal-actions">
          <Button onClick={close}>{t('update.doneOk')}</Button>
        </div>
      </Dialog>
    );
  }
  if (release) {
    return shown(
      <Dialog title={t('update.title')} icon="download" onClose={later} className="update-dialog">
        <p className="modal-hint">{t('update.desc', { v: release.version })}</p>
        {release.notes ? <pre className="update-notes">{release.notes}</pre> : null}
        {matching && <UpdateProgressBar progress={matching} />}
        {failed && (
          <p className="update-error" role="alert">
            {t('update.failed')}
          </p>
        )}
        <div className="modal-actions">
          <Button disabled={installing} onClick={later}>
            {t('update.later')}
          </Button>
          <Button variant="primary" disabled={installing} onClick={() => void updateNow()}>
            {installing ? (
              <>
                <Icon name="download" size={14} /> {t('update.installing')}
              </>
            ) : (
              t('update.now')
            )}
          </Button>
        </div>
      </Dialog>
    );
  }
  return null;
}
