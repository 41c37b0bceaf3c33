// The tab bar of the workspace page: one focus stop for the whole bar (the selected tab); arrows, Home and
// End move the selection and the focus together.

import { forwardRef } from 'react';
import { useI18n } from '../../i18n';
import { EntityIcon } from '../../ui/common/EntityIcon';
import { cx } from '../../ui/widgets/cx';
import { Icon } from '../../ui/widgets/Icon';
import { useTabRow } from '../../ui/widgets/tabRow';
import { WS_TABS, type WorkspaceTab } from './workspaceTabs';

export interface WorkspaceTabBarProps {
  active: WorkspaceTab;
  counts: Record<WorkspaceTab, number>;
  onSelect: (tab: WorkspaceTab) => void;
}

const LABELS: Record<WorkspaceTab, string> = {
  nodes: 'ws.tabNodes',
  projects: 'wsProjects.tab',
  tasks: 'ws.tabTasks',
  schedules: 'nav.schedules',
};

function TabIcon({ tab }: { tab: WorkspaceTab }) {
  if (tab === 'nodes') return <EntityIcon kind="node" size={15} />;
  if (tab === 'projects') return <EntityIcon kind="project" size={15} />;
  return <Icon name={tab === 'tasks' ? 'chat' : 'clock'} size={15} />;
}

export const WorkspaceTabBar = forwardRef<HTMLDivElement, WorkspaceTabBarProps>(function WorkspaceTabBar({ active, counts, onSelect }, ref) {
  const { t } = useI18n();
  const tabProps = useTabRow(WS_TABS, active, onSelect);
  return (
    <div ref={ref} className="ws-tabs" role="tablist" aria-label={t('ws.viewTabs')}>
      {WS_TABS.map((tab) => (
        <button
          key={tab}
          {...tabProps(tab)}
          type="button"
          id={'ws-tab-' + tab}
          aria-controls={'ws-panel-' + tab}
          className={cx('ws-tab', active === tab && 'active')}
          onClick={() => onSelect(tab)}
        >
          <TabIcon tab={tab} />
          <span>{t(LABELS[tab])}</span>
          <span className="ws-tab-count">{counts[tab]}</span>
        </button>
      ))}
    </div>
  );
});
