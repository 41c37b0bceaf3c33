// Shown in place of the summary while there are no devices and the chats view is open: in the desktop
// with its own node, an invitation to chat on this computer; elsewhere, how to connect a device.

import { useI18n } from '../../i18n';
import { hasLocalNode, isDesktop } from '../../lib/desktop';
import { navigate } from '../../context/router';
import { Button } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';

export function WelcomeBlock({ onAddDevice }: { onAddDevice: () => void }) {
  const { t } = useI18n();
  const local = isDesktop && hasLocalNode();
  return (
    <section className="ws-hero" data-testid="welcome">
      <span className="ws-hero-icon">
        <Icon name={local ? 'robot' : 'server'} size={26} />
      </span>
      <h2>{t(local ? 'ws.heroTitle' : 'ws.heroEmptyTitle')}</h2>
      <p className="muted">{t(local ? 'ws.heroDesc' : 'ws.heroEmptyDesc')}</p>
      <div className="ws-hero-actions">
        {local && (
          <Button variant="primary" onClick={() => navigate('/local')}>
            <Icon name="chat" size={14} />
            {t('ws.heroStart')}
          </Button>
        )}
        <Button onClick={onAddDevice}>
          <Icon name="plus" size={14} />
          {t(local ? 'ws.heroAddDevice' : 'ws.heroEmptyAction')}
        </Button>
      </div>
    </section>
  );
}
