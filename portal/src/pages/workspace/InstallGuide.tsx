// What a browser user without any device sees instead of the workspace page: install the desktop app and
// sign in there, check again, or connect a device by hand.

import { useState } from 'react';
import { useI18n } from '../../i18n';
import { Button } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';

export interface InstallGuideProps {
  onReload: () => Promise<void>;
  onManual: () => void;
}

export function InstallGuide({ onReload, onManual }: InstallGuideProps) {
  const { t } = useI18n();
  const [checking, setChecking] = useState(false);
  const check = () => {
    setChecking(true);
    void onReload().finally(() => setChecking(false));
  };
  return (
    <section className="ws-install" data-testid="install-guide">
      <span className="ws-hero-icon">
        <Icon name="download" size={26} />
      </span>
      <h2>{t('install.title')}</h2>
      <p className="muted">{t('install.desc')}</p>
      <div className="ws-hero-actions">
        <Button variant="primary" disabled={checking} onClick={check}>
          <Icon name="refresh" size={14} />
          {t(checking ? 'install.checking' : 'install.check')}
        </Button>
        <Button variant="ghost" onClick={onManual}>
          {t('install.manual')}
        </Button>
      </div>
    </section>
  );
}
