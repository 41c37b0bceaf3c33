// The welcome page of the signed-out desktop: use the agent on this computer, or sign in to the cloud.

import { useI18n } from '../../i18n';
import { VersionBadge } from '../debug/VersionBadge';
import { dragRegion } from '../layout/dragRegion';
import { GuestMenu } from '../menus/GuestMenu';
import { appFile, navigate } from '../../context/router';
import { Icon } from '../../ui/widgets/Icon';

export function Landing() {
  const { t } = useI18n();
  const login = () => navigate('/login');
  return (
    <div className="landing" data-page="landing" {...dragRegion()}>
      <div className="landing-menu">
        <GuestMenu onLoginCloud={login} />
      </div>
      <main className="landing-card">
        <img className="landing-logo" src={appFile('logo.png')} alt="VYAgent" width={64} height={64} />
        <h1 className="landing-title">{t('landing.title')}</h1>
        <p className="landing-subtitle muted">{t('landing.subtitle')}</p>
        <button type="button" className="landing-choice landing-choice-primary" onClick={() => navigate('/local')}>
          <Icon name="robot" size={22} />
          <span>
            <span className="landing-choice-title">{t('landing.start')}</span>
            <span className="landing-choice-desc">{t('landing.startDesc')}</span>
          </span>
        </button>
        <button type="button" className="landing-choice" onClick={login}>
          <Icon name="globe" size={18} />
          <span>
            {t('landing.cloud')} · <span className="muted">{t('landing.cloudDesc')}</span>
          </span>
        </button>
      </main>
      <div className="version-badge-wrap">
        <VersionBadge />
      </div>
    </div>
  );
}
