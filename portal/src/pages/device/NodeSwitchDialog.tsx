// The device switcher: every device of the account's groups as cards, grouped and filterable; a pick opens
// that device's page.

import { useCallback, useEffect, useMemo, useState } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { listFleetNodes, listFleets } from '../../lib/hub/fleetApi';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { Fleet, FleetNode } from '../../lib/hub/types';
import { navigate } from '../../context/router';
import { EmptyState } from '../../ui/widgets/EmptyState';
import { ErrorState } from '../../ui/widgets/ErrorState';
import { Icon } from '../../ui/widgets/Icon';
import { Dialog } from '../../ui/widgets/Modal';
import { Spinner } from '../../ui/widgets/Spinner';
import { NodeCard } from '../workspace/NodeCard';
import { SearchBox } from '../workspace/SearchBox';
import { withGroupNames } from '../../ui/common/groupName';
import { devicePath, useLatestGuard } from '../common';

export interface NodeSwitchDialogProps {
  open: boolean;
  onClose: () => void;
  current: { fleetId: string; nodeId: string };
  onPick?: (fleetId: string, nodeId: string) => void;
}

interface SwitchGroup {
  fleet: Fleet;
  nodes: FleetNode[];
}

/** The groups with the devices whose label, id or group name holds `filter` (any case); empty groups left out. */
export function filterSwitchGroups(groups: readonly SwitchGroup[], filter: string): SwitchGroup[] {
  const needle = filter.trim().toLowerCase();
  const holds = (text: string | undefined) => (text ?? '').toLowerCase().includes(needle);
  return groups
    .map((g) => ({ fleet: g.fleet, nodes: needle ? g.nodes.filter((n) => holds(n.label) || holds(n.nodeId) || holds(g.fleet.name)) : g.nodes }))
    .filter((g) => g.nodes.length > 0);
}

export function NodeSwitchDialog(props: NodeSwitchDialogProps) {
  if (!props.open) return null;
  return <SwitchBody {...props} />;
}

function SwitchBody({ onClose, current, onPick }: NodeSwitchDialogProps) {
  const { t, lang } = useI18n();
  const errorText = useErrorText();
  const guard = useLatestGuard();
  const [groups, setGroups] = useState<SwitchGroup[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<unknown>(null);
  const [filter, setFilter] = useState('');
  const ungroupedWord = t('ni.ungrouped');

  const load = useCallback(async () => {
    const token = getHubToken();
    if (!token) return;
    const ticket = guard.next();
    const base = getHubBaseUrl();
    setLoading(true);
    setError(null);
    try {
      const fleets = await listFleets(base, token);
      // A group whose devices cannot be listed shows as empty rather than failing the whole switcher.
      const lists = await Promise.all((fleets ?? []).map((f) => listFleetNodes(base, token, f.id).catch(() => [] as FleetNode[])));
      if (guard.isLatest(ticket)) setGroups(withGroupNames(fleets ?? [], ungroupedWord).map((fleet, i) => ({ fleet, nodes: lists[i] ?? [] })));
    } catch (e) {
      if (guard.isLatest(ticket)) setError(e);
    } finally {
      if (guard.isLatest(ticket)) setLoading(false);
    }
  }, [guard, ungroupedWord]);

  // Loaded each time the dialog opens, and again when the language changes while it is open.
  useEffect(() => {
    void load();
  }, [load, lang]);

  const shown = useMemo(() => filterSwitchGroups(groups, filter), [groups, filter]);
  const total = groups.reduce((n, g) => n + g.nodes.length, 0);

  const pick = (fleetId: string, nodeId: string) => {
    onClose();
    if (fleetId === current.fleetId && nodeId === current.nodeId) return;
    if (onPick) onPick(fleetId, nodeId);
    else navigate(devicePath(fleetId, nodeId));
  };

  let body;
  if (error != null) body = <ErrorState onRetry={() => void load()}>{errorText(error)}</ErrorState>;
  else if (loading && total === 0) body = <Spinner />;
  else if (total === 0) body = <EmptyState>{t('wsNodes.emptyTitle')}</EmptyState>;
  else if (shown.length === 0) body = <EmptyState>{t('ws.searchNoResult')}</EmptyState>;
  else
    body = shown.map(({ fleet, nodes }) => (
      <section key={fleet.id} className="ws-group" data-fleet={fleet.id}>
        <h3 className="node-switch-head">
          <Icon name="folder" size={14} />
          <span>{fleet.name}</span>
          <span className="ws-tab-count">{nodes.length}</span>
        </h3>
        <div className="ws-cards">
          {nodes.map((node) => {
            const isCurrent = fleet.id === current.fleetId && node.nodeId === current.nodeId;
            return (
              <NodeCard
                key={node.nodeId}
                node={node}
                fleetName={fleet.name}
                className={isCurrent ? 'is-current' : undefined}
                actions={isCurrent ? <span className="badge badge-ok">{t('node.switchCurrent')}</span> : undefined}
                onOpen={() => pick(fleet.id, node.nodeId)}
              />
            );
          })}
        </div>
      </section>
    ));

  return (
    <Dialog title={t('node.switchTitle')} icon="switch" className="modal-node-switch" onClose={onClose}>
      {error == null && (
        <div className="node-switch-filter">
          <SearchBox
            value={filter}
            onChange={setFilter}
            placeholder={t('ws.filterNodesPlaceholder')}
            label={t('ws.filterNodes')}
            clearLabel={t('ws.clearFilter')}
          />
        </div>
      )}
      {body}
    </Dialog>
  );
}
