// Pieces of a workspace row that the workspaces tab and its chat dialog share.

import { useI18n } from '../../i18n';
import type { HubProject } from '../../lib/hub/types';
import { pinKey } from '../../context/layout/PinsProvider';
import { consoleProjectPath, navigate } from '../../context/router';
import { cx } from '../../ui/widgets/cx';
import { Icon } from '../../ui/widgets/Icon';
import { StatusDot } from '../../ui/widgets/StatusDot';
import { devicePath } from '../common';

export const projectPinKey = (p: Pick<HubProject, 'fleetId' | 'nodeId' | 'projectId'>) => pinKey([p.fleetId, p.nodeId, p.projectId]);
export const projectRowKey = (p: Pick<HubProject, 'nodeId' | 'projectId'>) => p.nodeId + '/' + p.projectId;
/** The workspace's last chat start, else its last chat end. */
export const lastActivityOf = (p: Pick<HubProject, 'lastStartedAt' | 'lastCompletedAt'>) => p.lastStartedAt || p.lastCompletedAt || null;
export const openProject = (p: Pick<HubProject, 'fleetId' | 'nodeId' | 'projectId'>) =>
  navigate(consoleProjectPath(devicePath(p.fleetId, p.nodeId), p.projectId));

/** The running and all-chats counts of a workspace; the running one is live while chats run. */
export function ChatBadges({ project, waiting }: { project: HubProject; waiting?: boolean }) {
  const { t } = useI18n();
  const live = project.running > 0;
  return (
    <>
      <span className={cx('ws-mini', live ? 'ws-mini-violet ws-mini-live' : 'ws-mini-idle')}>
        {live && <StatusDot status="running" />}
        {t('wsProjects.statRunning', { n: project.running })}
      </span>
      {waiting && (
        <span className="ws-mini ws-mini-amber">
          <Icon name="bell" size={11} />
          {t('wsProjects.statWaiting', { n: project.waiting })}
        </span>
      )}
      <span className="ws-mini">{t('wsProjects.statAll', { n: project.taskCount })}</span>
    </>
  );
}
