// The first-run hint that the local node could not join the account: top up for plan or balance refusals,
// retry otherwise. Closing it hides it until the issue changes.

import { useState } from 'react';
import { punctuation, useI18n } from '../../i18n';
import { useAuth } from '../../context/auth/authContext';
import { BLOCKING_LINK_CODES } from '../auth/localNodeLink';
import { navigate } from '../../context/router';
import { Button } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import type { LinkIssue } from '../../context/auth/authContext';

export function LinkHint() {
  const { t, lang } = useI18n();
  const { user, linkIssue, retryLink } = useAuth();
  const [closedFor, setClosedFor] = useState<LinkIssue | null>(null);
  const [retrying, setRetrying] = useState(false);
  if (!user || !linkIssue || closedFor === linkIssue) return null;

  const retry = async () => {
    setRetrying(true);
    try {
      await retryLink();
    } finally {
      setRetrying(false);
    }
  };
  const blocked = linkIssue.code !== undefined && BLOCKING_LINK_CODES.includes(linkIssue.code);
  return (
    <div className="link-hint notice notice-warn" role="status">
      <span className="link-hint-text">
        {t('cloud.autoLinkBlocked')}
        {linkIssue.reason ? punctuation(lang).colon + linkIssue.reason : ''}
      </span>
      {blocked ? (
        <Button size="small" variant="primary" onClick={() => navigate('/topup')}>
          {t('cloud.topupNow')}
        </Button>
      ) : (
        <Button size="small" disabled={retrying} onClick={() => void retry()}>
          {retrying ? t('cloud.linking') : t('cloud.retryLink')}
        </Button>
      )}
      <button type="button" className="icon-btn link-hint-close" aria-label={t('common.close')} title={t('common.close')} onClick={() => setClosedFor(linkIssue)}>
        <Icon name="close" size={14} />
      </button>
    </div>
  );
}
