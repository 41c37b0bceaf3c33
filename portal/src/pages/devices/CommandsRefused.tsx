// Said in place of the link commands when the Hub address or the code could break out of a shell line:
// the commands are kept back, and the user learns which input is at fault and what to do.

import { useI18n } from '../../i18n';

export function CommandsRefused({ refused, hubBase }: { refused: 'address' | 'code'; hubBase: string }) {
  const { t } = useI18n();
  return (
    <div className="notice dv-cmd-refused" data-testid="enroll-commands-refused">
      {refused === 'address' ? t('wsNodes.unsafeAddress', { address: hubBase.trim() }) : t('wsNodes.unsafeCode')}
    </div>
  );
}
