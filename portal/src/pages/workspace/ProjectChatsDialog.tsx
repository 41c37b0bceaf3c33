// A workspace's recent chats, as the Hub includes them with the workspace; a chat opens in the device's
// console.

import { useI18n } from '../../i18n';
import type { HubProject } from '../../lib/hub/types';
import { consoleSessionPath, navigate } from '../../context/router';
import { EntityIcon } from '../../ui/common/EntityIcon';
import { RelativeTime } from '../../ui/common/RelativeTime';
import { Button } from '../../ui/widgets/Button';
import { cx } from '../../ui/widgets/cx';
import { EmptyState } from '../../ui/widgets/EmptyState';
import { Icon } from '../../ui/widgets/Icon';
import { Modal } from '../../ui/widgets/Modal';
import { StatusDot } from '../../ui/widgets/StatusDot';
import { Tooltip } from '../../ui/widgets/Tooltip';
import { devicePath } from '../common';
import { taskStatusLabel, taskStatusTagClass } from './chatStatus';
import { ChatBadges, lastActivityOf, openProject } from './projectParts';

export function ProjectChatsDialog({ project, onClose }: { project: HubProject; onClose: () => void }) {
  const { t } = useI18n();
  const tasks = project.tasks ?? [];
  const last = lastActivityOf(project);
  const openChat = (sessionId: string) => {
    onClose();
    navigate(consoleSessionPath(devicePath(project.fleetId, project.nodeId), project.projectId, sessionId));
  };
  return (
    <Modal title={t('wsProjects.detailTitle', { name: project.name })} icon="layers" className="modal-tasks" onClose={onClose}>
      <div className="ws-chats-head">
        <ChatBadges project={project} waiting />
        <span className="ws-task-gap" />
        <span className="muted ws-chats-node">
          <EntityIcon kind="node" /> {project.nodeLabel} · {last ? <RelativeTime iso={last} /> : '-'}
        </span>
      </div>
      {tasks.length === 0 ? (
        <EmptyState>{t('wsProjects.detailEmpty')}</EmptyState>
      ) : (
        <ul className="ws-chats">
          {tasks.map((chat) => (
            <li key={chat.sessionId}>
              <button type="button" className="ws-chat" data-session={chat.sessionId} onClick={() => openChat(chat.sessionId)}>
                <StatusDot status={chat.status} />
                <span className="ws-task-name">{chat.name || t('ws.untitledTask')}</span>
                {chat.lastUserMessage ? (
                  <Tooltip content={chat.lastUserMessage} className="ws-task-msg">
                    <span className="muted">{chat.lastUserMessage}</span>
                  </Tooltip>
                ) : null}
                <span className="ws-task-gap" />
                {chat.lastCompletedAt ? <RelativeTime iso={chat.lastCompletedAt} className="muted" /> : null}
                <span className={cx('ws-tag', taskStatusTagClass(chat.status))}>{taskStatusLabel(chat.status, t)}</span>
                <Icon name="chevronRight" size={14} />
              </button>
            </li>
          ))}
        </ul>
      )}
      {project.taskCount > tasks.length && (
        <p className="muted ws-chats-hint">{t('wsProjects.detailTruncated', { shown: tasks.length, total: project.taskCount })}</p>
      )}
      <div className="modal-actions">
        <Button onClick={onClose}>{t('common.close')}</Button>
        <Button variant="primary" onClick={() => openProject(project)}>
          {t('wsProjects.open')}
        </Button>
      </div>
    </Modal>
  );
}
