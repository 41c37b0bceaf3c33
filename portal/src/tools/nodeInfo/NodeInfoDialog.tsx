import { useCallback, useEffect, useId, useMemo, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { punctuation, useErrorText } from '../../i18n';
import { useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { Dialog } from '../../ui/widgets/Modal';
import { useTabRow } from '../../ui/widgets/tabRow';
import { NodeSettingsDialog, type NodeSettingsSection } from '../nodeSettings';
import { NodeMonitor, type HostFacts, type NodeGroup } from './NodeMonitor';
import { NodeOverview } from './NodeOverview';
import { NodeSelfUpdatePanel } from './NodeSelfUpdatePanel';
import { NodeUsageDialog } from './NodeUsageDialog';
import './nodeInfo.css';

export type NodeInfoTab = 'overview' | 'monitor' | 'settings';

export interface NodeInfoDialogProps {
  client: NodeClient;
  projectId?: string;
  label?: string;
  isLocal?: boolean;
  groupName?: string;
  groups?: readonly NodeGroup[];
  groupId?: string;
  onMoveGroup?: (groupId: string) => unknown;
  onRename?: (name: string) => unknown;
  onSwitchNode?: () => void;
  onOpenProject?: (projectId: string) => void;
  onProjectsChanged?: () => void;
  onLlmChanged?: () => void;
  onOpenTopup?: (amount: number | null, close: () => void) => void;
  onOpenSession?: (sessionId: string) => void;
  onOpenSessionInProject?: (projectId: string, sessionId: string) => void;
  onNewSession?: () => void;
  initialTab?: NodeInfoTab;
  initialSection?: NodeSettingsSection;
  onClose?: () => void;
}

const TABS: ReadonlyArray<[NodeInfoTab, 'niTabOverview' | 'niTabMonitor' | 'settings']> = [
  ['overview', 'niTabOverview'],
  ['monitor', 'niTabMonitor'],
  ['settings', 'settings'],
];
const TAB_IDS = TABS.map(([id]) => id);

/** One node at a glance: the chats of all its projects, its host, and its settings. */
export function NodeInfoDialog(props: NodeInfoDialogProps) {
  const { client, projectId, label, isLocal } = props;
  const labels = useLabels();
  const errorText = useErrorText();
  const [tab, setTab] = useState<NodeInfoTab>(props.initialTab ?? 'overview');
  const tabProps = useTabRow(TAB_IDS, tab, setTab);
  // Ids of this dialog's own: the tabs and their panel name each other.
  const idBase = useId();
  const [firstProject, setFirstProject] = useState<string | null>(null);
  const [host, setHost] = useState<HostFacts | null>(null);
  const [hostError, setHostError] = useState('');
  const [usageOpen, setUsageOpen] = useState(false);
  const [updateOpen, setUpdateOpen] = useState(false);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);
  const close = () => props.onClose?.();

  useEffect(() => {
    if (projectId) return;
    Promise.resolve()
      .then(() => client.listProjects<{ id?: unknown }>())
      .then(
        (list) => {
          const id = list?.[0]?.id;
          if (live.current && typeof id === 'string') setFirstProject(id);
        },
        () => undefined,
      );
  }, [client, projectId]);
  const effectiveProject = projectId || firstProject;

  const readHost = useCallback(() => {
    Promise.resolve()
      .then(() => client.getNodeHost<HostFacts>(projectId ?? ''))
      .then(
        (facts) => {
          if (!live.current) return;
          setHost(facts ?? {});
          setHostError('');
        },
        (err: unknown) => live.current && setHostError(errorText(err)),
      );
  }, [client, projectId, errorText]);
  useEffect(readHost, [readHost]);

  // Chats and projects open in the console, which lies under this dialog: close it first. The callbacks keep their
  // identity while the dialog lives, so the overview does not redraw for every render of the host.
  const latest = useRef(props);
  latest.current = props;
  const hasOpen = Boolean(props.onOpenSession);
  const hasOpenIn = Boolean(props.onOpenSessionInProject);
  const hasNew = Boolean(props.onNewSession);
  const hasOpenProject = Boolean(props.onOpenProject);
  const openSession = useMemo(
    () =>
      hasOpen
        ? (id: string) => {
            latest.current.onClose?.();
            latest.current.onOpenSession?.(id);
          }
        : undefined,
    [hasOpen],
  );
  const openSessionInProject = useMemo(
    () =>
      hasOpenIn
        ? (p: string, id: string) => {
            latest.current.onClose?.();
            latest.current.onOpenSessionInProject?.(p, id);
          }
        : undefined,
    [hasOpenIn],
  );
  const newSession = useMemo(
    () =>
      hasNew
        ? () => {
            latest.current.onClose?.();
            latest.current.onNewSession?.();
          }
        : undefined,
    [hasNew],
  );

  const openProject = useMemo(
    () =>
      hasOpenProject
        ? (p: string) => {
            latest.current.onClose?.();
            latest.current.onOpenProject?.(p);
          }
        : undefined,
    [hasOpenProject],
  );

  const shownName = label || host?.hostname || labels.nodeWord;
  const title = `${labels.nodeInfo} · ${shownName}${isLocal ? punctuation(labels.lang).aside(labels.niLocalTag) : ''}`;

  return (
    <Dialog
      title={title}
      icon="server"
      className="cq-ni-dialog"
      onClose={close}
      extra={
        props.onSwitchNode ? (
          <ConsoleButton size="sm" variant="ghost" onClick={props.onSwitchNode}>
            <Icon name="switch" size={13} /> {labels.niSwitchNode}
          </ConsoleButton>
        ) : undefined
      }
    >
      <div className="cq-ni" data-testid="node-info" data-tab={tab}>
        <div className="cq-ni-tabs" role="tablist" aria-label={labels.nodeInfo}>
          {TABS.map(([id, key]) => (
            <button
              key={id}
              {...tabProps(id)}
              type="button"
              id={`${idBase}-tab-${id}`}
              aria-controls={`${idBase}-panel`}
              className={'cq-ni-tab' + (id === tab ? ' cq-ni-tab-on' : '')}
              data-tab={id}
              onClick={() => setTab(id)}
            >
              {labels[key]}
            </button>
          ))}
        </div>
        <div className="cq-ni-body" role="tabpanel" id={`${idBase}-panel`} aria-labelledby={`${idBase}-tab-${tab}`}>
          {tab === 'overview' &&
            (effectiveProject ? (
              <NodeOverview
                client={client}
                projectId={effectiveProject}
                projectName={label}
                onOpenSession={openSession}
                onOpenSessionInProject={openSessionInProject}
                onNewSession={newSession}
              />
            ) : (
              <div className="cq-muted cq-ni-empty">{labels.emptyProjects}</div>
            ))}
          {tab === 'monitor' && (
            <NodeMonitor
              host={host}
              error={hostError}
              label={label}
              isLocal={isLocal}
              groupName={props.groupName}
              groups={props.groups}
              groupId={props.groupId}
              onMoveGroup={props.onMoveGroup}
              onRename={props.onRename}
              onOpenUsage={() => setUsageOpen(true)}
              onOpenUpdate={() => setUpdateOpen(true)}
              onMoved={close}
            />
          )}
          {tab === 'settings' && (
            <NodeSettingsDialog
              client={client}
              projectId={effectiveProject}
              initialSection={props.initialSection}
              onChanged={() => props.onProjectsChanged?.()}
              onLlmChanged={props.onLlmChanged}
              onOpenProject={openProject}
              onOpenTopup={props.onOpenTopup}
            />
          )}
        </div>
      </div>
      {usageOpen && <NodeUsageDialog client={client} onClose={() => setUsageOpen(false)} />}
      {updateOpen && (
        <NodeSelfUpdatePanel client={client} projectId={projectId} currentVersion={host?.version} onClose={() => setUpdateOpen(false)} onUpdated={readHost} />
      )}
    </Dialog>
  );
}
