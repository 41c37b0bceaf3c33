// The signed-in user's home: every device, workspace, chat and schedule across the account, as a summary
// and four tabs. In a browser, a user without devices is led to install the desktop app first.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { isDesktop } from '../../lib/desktop';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { HubTaskPage } from '../../lib/hub/types';
import { useNodeSessions } from '../../lib/hub/useNodeSessions';
import { listSchedules } from '../../lib/hub/workApi';
import { consoleSessionPath, navigate } from '../../context/router';
import { useAppBarConfig, type AppBarConfig } from '../../context/layout/AppBarProvider';
import { ErrorState } from '../../ui/widgets/ErrorState';
import { PageSkeleton } from '../../ui/widgets/PageSkeleton';
import { devicePath } from '../common';
import { HostedModelCard } from './HostedModelCard';
import { InstallGuide } from './InstallGuide';
import type { NodeTaskStatus } from './NodeCard';
import { NodesTab } from './NodesTab';
import { ProjectsTab } from './ProjectsTab';
import { SchedulesTab } from './SchedulesTab';
import { SummaryTiles } from './SummaryTiles';
import { TasksTab, type TaskFilter, type TaskTabState } from './TasksTab';
import { UsageCard } from './UsageCard';
import { useWorkspaceDevices } from './useWorkspaceDevices';
import { WelcomeBlock } from './WelcomeBlock';
import { WorkspaceTabBar } from './WorkspaceTabBar';
import { newestTaskOf, projectCountOf, taskCountsOf, type WorkspaceDevice } from './workspaceModel';
import { readStoredTab, storeTab, type WorkspaceTab } from './workspaceTabs';
import './workspace.css';

const TAB_ICONS: Record<WorkspaceTab, string> = { nodes: 'server', projects: 'layers', tasks: 'chat', schedules: 'clock' };
const TAB_LABELS: Record<WorkspaceTab, string> = { nodes: 'ws.tabNodes', projects: 'wsProjects.tab', tasks: 'ws.tabTasks', schedules: 'nav.schedules' };

export function WorkspacePage() {
  const { t } = useI18n();
  const errorText = useErrorText();
  const { fleets, devices, loading, error, refreshKey, localDeviceId, reload } = useWorkspaceDevices();
  const live = useNodeSessions();
  const [tab, setTab] = useState<WorkspaceTab>(readStoredTab);
  const [manual, setManual] = useState(false);
  const [scheduleCount, setScheduleCount] = useState(0);
  const [taskFilter, setTaskFilter] = useState<TaskFilter>('all');
  const [taskPage, setTaskPage] = useState(0);
  const [taskSearch, setTaskSearch] = useState('');
  const [taskQuery, setTaskQuery] = useState('');
  const [taskAnswer, setTaskAnswer] = useState<HubTaskPage | null>(null);
  const [taskError, setTaskError] = useState('');
  const [pinError, setPinError] = useState<unknown>(null);
  const tabBar = useRef<HTMLDivElement>(null);

  useEffect(() => storeTab(tab), [tab]);

  useEffect(() => {
    const token = getHubToken();
    if (!token) return;
    let current = true;
    listSchedules(getHubBaseUrl(), token).then(
      (answer) => {
        if (current) setScheduleCount(answer?.items?.length ?? 0);
      },
      () => {
        // The schedules tab reports its own count once it has loaded.
      },
    );
    return () => {
      current = false;
    };
  }, []);

  const scrollToTabs = useCallback(() => {
    requestAnimationFrame(() => tabBar.current?.scrollIntoView?.({ behavior: 'smooth', block: 'start' }));
  }, []);

  const showTasks = useCallback(
    (filter: TaskFilter) => {
      setTab('tasks');
      setTaskFilter(filter);
      setTaskPage(0);
      scrollToTabs();
    },
    [scrollToTabs],
  );

  const openDeviceTask = useCallback(
    (device: WorkspaceDevice, kind: NodeTaskStatus) => {
      const base = devicePath(device.fleetId, device.nodeId);
      const chat = newestTaskOf(device, kind, live);
      navigate(chat ? consoleSessionPath(base, chat.projectId, chat.sessionId) : base);
    },
    [live],
  );

  const counts = useMemo(() => taskCountsOf(devices, live, taskAnswer), [devices, live, taskAnswer]);
  const projectTotal = useMemo(() => devices.reduce((sum, d) => sum + projectCountOf(d), 0), [devices]);
  const online = useMemo(() => devices.filter((d) => d.online).length, [devices]);
  const tabCounts = { nodes: devices.length, projects: projectTotal, tasks: counts.all, schedules: scheduleCount };

  const showGuide = !loading && !error && devices.length === 0 && !isDesktop && !manual;

  const appBar = useMemo<AppBarConfig>(
    () => ({
      title: t('nav.workspace'),
      sections: showGuide
        ? []
        : [
            {
              title: t('ws.viewTabs'),
              items: (['nodes', 'projects', 'tasks', 'schedules'] as const).map((key) => ({
                id: key,
                label: t(TAB_LABELS[key]),
                icon: TAB_ICONS[key],
                active: tab === key,
                badge: tabCounts[key],
                onSelect: () => setTab(key),
              })),
            },
          ],
    }),
    // tabCounts is rebuilt each render; its members are what matter.
    [t, showGuide, tab, tabCounts.nodes, tabCounts.projects, tabCounts.tasks, tabCounts.schedules],
  );
  useAppBarConfig(appBar);

  const taskState: TaskTabState = {
    filter: taskFilter,
    setFilter: setTaskFilter,
    page: taskPage,
    setPage: setTaskPage,
    search: taskSearch,
    setSearch: setTaskSearch,
    query: taskQuery,
    setQuery: setTaskQuery,
    answer: taskAnswer,
    setAnswer: setTaskAnswer,
    error: taskError,
    setError: setTaskError,
  };
  const shownError = error ?? pinError;

  if (loading) return <PageSkeleton />;
  if (showGuide) {
    return (
      <div className="ws-page" data-page="workspace">
        <InstallGuide
          onReload={reload}
          onManual={() => {
            setManual(true);
            setTab('nodes');
          }}
        />
      </div>
    );
  }

  const welcome = !error && devices.length === 0 && tab === 'tasks';
  return (
    <div className="ws-page" data-page="workspace">
      {shownError != null && (
        <ErrorState
          onRetry={() => {
            setPinError(null);
            void reload();
          }}
        >
          {errorText(shownError)}
        </ErrorState>
      )}
      {welcome ? (
        <WelcomeBlock onAddDevice={() => setTab('nodes')} />
      ) : (
        <>
          <SummaryTiles
            online={online}
            total={devices.length}
            projects={projectTotal}
            counts={counts}
            onNodes={() => setTab('nodes')}
            onProjects={() => {
              setTab('projects');
              scrollToTabs();
            }}
            onTasks={showTasks}
          />
          <HostedModelCard />
          <UsageCard />
        </>
      )}
      <WorkspaceTabBar ref={tabBar} active={tab} counts={tabCounts} onSelect={setTab} />
      <div id="ws-panel-nodes" role="tabpanel" aria-labelledby="ws-tab-nodes" className="ws-panel" hidden={tab !== 'nodes'}>
        <NodesTab fleets={fleets} nodes={devices} localDeviceId={localDeviceId} onReload={reload} onOpenTask={openDeviceTask} />
      </div>
      <div id="ws-panel-projects" role="tabpanel" aria-labelledby="ws-tab-projects" className="ws-panel" hidden={tab !== 'projects'}>
        <ProjectsTab active={tab === 'projects'} refreshKey={refreshKey} fleets={fleets} />
      </div>
      <div id="ws-panel-tasks" role="tabpanel" aria-labelledby="ws-tab-tasks" className="ws-panel" hidden={tab !== 'tasks'}>
        <TasksTab
          active={tab === 'tasks'}
          deviceCount={devices.length}
          counts={counts}
          state={taskState}
          onShowNodes={() => setTab('nodes')}
          onPinError={setPinError}
        />
      </div>
      <div id="ws-panel-schedules" role="tabpanel" aria-labelledby="ws-tab-schedules" className="ws-panel" hidden={tab !== 'schedules'}>
        <SchedulesTab fleets={fleets} nodes={devices} active={tab === 'schedules'} onCount={setScheduleCount} />
      </div>
    </div>
  );
}
