// What a browser user without any device sees instead of the workspace page: the desktop app's download
// for this computer, a wait for the computer to join once the download started, a check, and the way to
// connect a device with a code instead.

import { useEffect, useState } from 'react';
import { useI18n } from '../../i18n';
import { Button } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { StatusDot } from '../../ui/widgets/StatusDot';
import { getDesktopManifest } from './desktopManifest';
import {
  chooseDownloads,
  detectPlatform,
  DOWNLOAD_KIND_KEYS,
  DOWNLOAD_PAGE_URL,
  isDesktopPlatform,
  PLATFORM_LABELS,
  type DesktopManifest,
  type Platform,
} from './installModel';
import './install.css';

export interface InstallGuideProps {
  onReload: () => Promise<void> | void;
  onManual: () => void;
}

const HELP_KEYS: Partial<Record<Platform, string>> = { windows: 'install.helpWindows', macos: 'install.helpMac', linux: 'install.helpLinux' };

function browserPlatform(): Platform {
  if (typeof navigator === 'undefined') return 'unknown';
  return detectPlatform(navigator.userAgent ?? '', navigator.maxTouchPoints ?? 0);
}

export function InstallGuide({ onReload, onManual }: InstallGuideProps) {
  const { t } = useI18n();
  const [platform] = useState(browserPlatform);
  const [manifest, setManifest] = useState<DesktopManifest | null>(null);
  const [waiting, setWaiting] = useState(false);
  const [checking, setChecking] = useState(false);

  useEffect(() => {
    let mounted = true;
    void getDesktopManifest().then((m) => {
      if (mounted) setManifest(m);
    });
    return () => {
      mounted = false;
    };
  }, []);

  // Back from the installer: the computer may have joined by now.
  useEffect(() => {
    if (!waiting) return;
    const onVisible = () => {
      if (!document.hidden) void onReload();
    };
    document.addEventListener('visibilitychange', onVisible);
    return () => document.removeEventListener('visibilitychange', onVisible);
  }, [waiting, onReload]);

  const check = () => {
    setChecking(true);
    let reload: Promise<void>;
    try {
      reload = Promise.resolve(onReload());
    } catch (e) {
      reload = Promise.reject(e);
    }
    // What a failed reload shows is the page's; the button is free again either way.
    void reload.catch(() => {}).finally(() => setChecking(false));
  };

  const choice = chooseDownloads(platform, manifest);
  const desktop = isDesktopPlatform(platform);
  const os = PLATFORM_LABELS[platform] ?? '';
  const titleKey = desktop ? 'install.title' : platform === 'mobile' ? 'install.mobileTitle' : 'install.unknownTitle';
  const descKey = desktop ? 'install.desc' : platform === 'mobile' ? 'install.mobileDesc' : 'install.unknownDesc';
  const help = HELP_KEYS[platform];

  return (
    <section className="install-guide" data-testid="install-guide" data-platform={platform} aria-labelledby="install-guide-title">
      <div className="install-guide-top">
        <span className="install-guide-icon">
          <Icon name="download" size={26} />
        </span>
        <div className="install-guide-text">
          <h2 id="install-guide-title">{t(titleKey)}</h2>
          <p className="muted install-guide-desc">{t(descKey)}</p>
          <div className="install-guide-actions">
            {choice.primary ? (
              <a
                className="btn btn-primary install-guide-download"
                href={choice.primary.url}
                download
                rel="noreferrer"
                data-kind={choice.primary.kind}
                onClick={() => setWaiting(true)}
              >
                <Icon name="download" size={15} />
                {t('install.downloadFor', { os })}
              </a>
            ) : (
              <a className="btn btn-primary install-guide-download" href={DOWNLOAD_PAGE_URL} rel="noreferrer" onClick={() => setWaiting(true)}>
                <Icon name="download" size={15} />
                {t('install.openDownloadPage')}
              </a>
            )}
            <Button disabled={checking} onClick={check}>
              <Icon name="refresh" size={14} />
              {t(checking ? 'install.checking' : 'install.check')}
            </Button>
          </div>
          {waiting && (
            <p className="install-guide-waiting" role="status">
              <StatusDot status="running" />
              {t('install.waiting')}
            </p>
          )}
          <p className="install-guide-facts muted">
            {desktop && <span>{t('install.detected', { os })}</span>}
            {platform === 'linux' && choice.primary && <span data-fact="kind">{t(DOWNLOAD_KIND_KEYS[choice.primary.kind])}</span>}
            {choice.version && <span>{t('install.version', { version: choice.version })}</span>}
            {choice.alternatives.map((alt) => (
              <a key={alt.kind} href={alt.url} download rel="noreferrer" data-kind={alt.kind}>
                {t(DOWNLOAD_KIND_KEYS[alt.kind])}
              </a>
            ))}
            <a href={DOWNLOAD_PAGE_URL} target="_blank" rel="noreferrer" className="install-guide-all">
              {t('install.otherSystems')}
            </a>
          </p>
        </div>
      </div>
      {desktop && (
        <ol className="install-guide-steps">
          {(
            [
              ['install.stepDownload', 'install.stepDownloadDesc'],
              ['install.stepInstall', 'install.stepInstallDesc'],
              ['install.stepLogin', 'install.stepLoginDesc'],
            ] as const
          ).map(([title, desc], i) => (
            <li key={title}>
              <span className="install-guide-step-no">{i + 1}</span>
              <div>
                <strong>{t(title)}</strong>
                <p className="muted">{t(desc)}</p>
              </div>
            </li>
          ))}
        </ol>
      )}
      <div className="install-guide-foot">
        {help && (
          <details className="install-guide-help">
            <summary>{t('install.helpTitle')}</summary>
            <p className="muted">{t(help)}</p>
          </details>
        )}
        <Button variant="ghost" onClick={onManual}>
          {t('install.manual')}
        </Button>
      </div>
    </section>
  );
}
