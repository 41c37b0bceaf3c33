// Shown while the account has neither named groups nor devices: three steps to the first device, with the
// commands (the code left as a placeholder) for those who link from a shell.

import { useI18n } from '../../i18n';
import { Button } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { CommandsRefused } from './CommandsRefused';
import { COMMAND_ROWS } from './EnrollDialog';
import { CODE_PLACEHOLDER, enrollCommands } from './enrollCommands';

export function FirstDeviceGuide({ hubBase, onEnroll, onCreateGroup }: { hubBase: string; onEnroll: () => void; onCreateGroup: () => void }) {
  const { t } = useI18n();
  const built = enrollCommands(hubBase, CODE_PLACEHOLDER);
  return (
    <div className="dv-guide" data-testid="first-device-guide">
      <div className="dv-guide-head">
        <span className="dv-guide-badge">
          <Icon name="server" size={18} />
        </span>
        <div>
          <div className="dv-guide-title">{t('wsNodes.emptyTitle')}</div>
          <div className="muted">{t('wsNodes.emptyDesc')}</div>
        </div>
      </div>
      <ol className="dv-guide-steps">
        <li>
          {t('wsNodes.emptyStep1')}
          <div className="dv-guide-row">
            <Button variant="primary" size="small" onClick={onEnroll}>
              <Icon name="plus" size={13} /> {t('deviceGroup.genEnrollment')}
            </Button>
            <Button size="small" onClick={onCreateGroup}>
              <Icon name="plus" size={13} /> {t('deviceGroups.create')}
            </Button>
            <span className="muted">{t('wsNodes.emptyUngroupedHint')}</span>
          </div>
        </li>
        <li>
          {t('wsNodes.emptyStep2')}
          <details className="dv-guide-cmds">
            <summary>{t('wsNodes.emptyCmdToggle')}</summary>
            {built.ok ? (
              COMMAND_ROWS.map(([kind, key]) => (
                <div key={kind} className="dv-cmd">
                  <div className="muted dv-cmd-label">{t(key)}</div>
                  <pre className="dv-cmd-text">{built.commands[kind]}</pre>
                </div>
              ))
            ) : (
              <CommandsRefused refused={built.refused} hubBase={hubBase} />
            )}
          </details>
        </li>
        <li>{t('wsNodes.emptyStep3')}</li>
      </ol>
    </div>
  );
}
