// The three first steps, a few questions and answers, and the palette's shortcut.

import { useI18n } from '../../i18n';
import { isDesktop } from '../../lib/desktop';
import { Button } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { Modal } from '../../ui/widgets/Modal';

const STEPS = [1, 2, 3] as const;
const FAQ = ['Model', 'Conn', 'Folder'] as const;

export function HelpDialog({ onClose }: { onClose: () => void }) {
  const { t } = useI18n();
  const faq = isDesktop ? [...FAQ, 'Close'] : FAQ;
  return (
    <Modal title={t('help.title')} icon="question" className="help-dialog" onClose={onClose}>
      <ol className="help-steps">
        {STEPS.map((n) => (
          <li key={n}>
            <div className="help-step-title">{t(`help.step${n}Title`)}</div>
            <div className="help-step-desc muted">{t(`help.step${n}Desc`)}</div>
          </li>
        ))}
      </ol>
      <h3 className="help-faq-title">{t('help.faqTitle')}</h3>
      <div className="help-faq">
        {faq.map((q) => (
          <details key={q}>
            <summary>{t(`help.faq${q}Q`)}</summary>
            <p className="muted">{t(`help.faq${q}A`)}</p>
          </details>
        ))}
      </div>
      <p className="help-shortcut muted">
        <Icon name="search" size={14} /> {t('help.shortcut')}
      </p>
      <div className="modal-actions">
        <Button onClick={onClose}>{t('common.close')}</Button>
      </div>
    </Modal>
  );
}
