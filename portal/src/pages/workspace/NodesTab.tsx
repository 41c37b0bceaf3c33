// The devices tab: every device as a card, grouped as the Hub lists its groups, shared devices last.
// Group and device management (rename, move, share, enrol) build on this list.

import { useI18n } from '../../i18n';
import type { Fleet } from '../../lib/hub/types';
import { navigate } from '../../context/router';
import { EmptyState } from '../../ui/widgets/EmptyState';
import { devicePath } from '../common';
import { NodeCard, type NodeTaskStatus } from './NodeCard';
import type { WorkspaceDevice } from './workspaceModel';

export interface NodesTabProps {
  fleets: Fleet[];
  nodes: WorkspaceDevice[];
  onReload: () => Promise<void>;
  onOpenTask: (device: WorkspaceDevice, kind: NodeTaskStatus) => void;
}

function DeviceCards({ devices, onOpenTask }: { devices: WorkspaceDevice[]; onOpenTask: NodesTabProps['onOpenTask'] }) {
  return (
    <div className="ws-cards">
      {devices.map((d) => (
        <NodeCard
          key={d.fleetId + '/' + d.nodeId}
          node={d}
          fleetName={d.fleetName}
          shares={d.sharedOut}
          onOpen={() => navigate(devicePath(d.fleetId, d.nodeId))}
          onOpenTask={(kind) => onOpenTask(d, kind)}
        />
      ))}
    </div>
  );
}

export function NodesTab({ fleets, nodes, onOpenTask }: NodesTabProps) {
  const { t } = useI18n();
  if (nodes.length === 0) return <EmptyState>{t('wsNodes.emptyTitle')}</EmptyState>;
  const shared = nodes.filter((d) => d.shared);
  const groups = fleets
    .map((f) => ({ fleet: f, devices: nodes.filter((d) => !d.shared && d.fleetId === f.id) }))
    .filter((g) => g.devices.length > 0);
  return (
    <div className="ws-nodes">
      {groups.map(({ fleet, devices }) => (
        <section key={fleet.id} className="ws-group">
          <h3 className="ws-group-title">{fleet.name}</h3>
          <DeviceCards devices={devices} onOpenTask={onOpenTask} />
        </section>
      ))}
      {shared.length > 0 && (
        <section className="ws-group">
          <h3 className="ws-group-title">{t('share.title')}</h3>
          <DeviceCards devices={shared} onOpenTask={onOpenTask} />
        </section>
      )}
    </div>
  );
}
