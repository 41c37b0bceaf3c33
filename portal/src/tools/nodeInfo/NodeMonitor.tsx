import { useState } from 'react';
import { EntityIcon, platformName, PromptDialog } from '../../ui/common';
import { formatLabel, useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { formatBytes, formatBytesCell, formatTokensShort, formatUptime, pickAddress, usedPercent, type NetworkInterface } from './hostFormat';

export interface Disk {
  path?: string;
  total?: number;
  free?: number;
}

/** The host facts the node reports; every member may be missing on an older node. */
export interface HostFacts {
  hostname?: string;
  platform?: string;
  arch?: string;
  release?: string;
  version?: string;
  mode?: string;
  uptimeSec?: number;
  cpu?: { count?: number; model?: string; loadAvg?: number[] };
  memory?: { total?: number; free?: number };
  disk?: Disk | null;
  disks?: Disk[];
  network?: NetworkInterface[];
  projects?: number;
  sessions?: {
    total?: number;
    running?: number;
    waiting?: number;
    items?: Array<{ projectId?: string; projectName?: string; sessionId?: string; name?: string | null; status?: string }>;
  };
  usage?: { tokensIn?: number; tokensOut?: number };
}

export interface NodeGroup {
  id: string;
  name: string;
}

export interface NodeMonitorProps {
  host: HostFacts | null;
  error: string;
  label?: string;
  isLocal?: boolean;
  groupName?: string;
  groups?: readonly NodeGroup[];
  groupId?: string;
  onMoveGroup?: (groupId: string) => unknown;
  onRename?: (name: string) => unknown;
  onOpenUsage: () => void;
  onOpenUpdate: () => void;
  /** Called after a successful move. */
  onMoved: () => void;
}

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The host of a node: identity, counters, hardware, storage, network and the chats that run on it. */
export function NodeMonitor(props: NodeMonitorProps) {
  const { host, label, isLocal } = props;
  const labels = useLabels();
  const [renaming, setRenaming] = useState(false);
  const [choice, setChoice] = useState(props.groupId ?? '');
  const [moving, setMoving] = useState(false);
  const [moveError, setMoveError] = useState('');

  if (props.error) {
    return (
      <div className="cq-err-text" role="alert" data-testid="node-monitor-error">
        {props.error}
      </div>
    );
  }
  if (!host) return <div className="cq-muted">…</div>;

  const name = label || host.hostname || '';
  const groups = props.groups ?? [];
  const canMove = Boolean(props.onMoveGroup) && groups.length > 0;
  const move = async () => {
    setMoving(true);
    setMoveError('');
    try {
      await props.onMoveGroup!(choice);
      props.onMoved();
    } catch (err) {
      setMoveError(err instanceof Error ? err.message : String(err));
      setMoving(false);
    }
  };

  const memTotal = num(host.memory?.total);
  const memUsed = Math.max(0, memTotal - num(host.memory?.free));
  const disk = host.disk ?? null;
  const disks = Array.isArray(host.disks) && host.disks.length > 0 ? host.disks : disk ? [disk] : [];
  const network = Array.isArray(host.network) ? host.network : [];
  const address = pickAddress(network);
  const sessions = host.sessions ?? {};
  const items = Array.isArray(sessions.items) ? sessions.items : [];
  const load = Array.isArray(host.cpu?.loadAvg) ? host.cpu!.loadAvg!.map((v) => num(v).toFixed(2)).join(' / ') : '-';

  return (
    <div className="cq-ni-monitor" data-testid="node-monitor">
      <div className="cq-ni-banner">
        <EntityIcon kind="node" size={26} />
        <div className="cq-ni-banner-main">
          <div className="cq-ni-banner-name">
            <b data-testid="node-name">{name}</b>
            {isLocal && <span className="cq-ni-tag">{labels.niLocalTag}</span>}
            {props.onRename && (
              <button type="button" className="cq-ni-icon-btn" title={labels.rename} aria-label={labels.rename} onClick={() => setRenaming(true)} data-action="node-rename">
                <Icon name="edit" size={13} />
              </button>
            )}
          </div>
          {(props.groupName || groups.length > 0) && (
            <div className="cq-ni-group">
              <span className="cq-muted">{labels.niGroup}</span>
              {canMove ? (
                <>
                  <select className="cq-ni-input cq-ni-group-select" value={choice} aria-label={labels.niGroup} onChange={(e) => setChoice(e.target.value)}>
                    <option value="" disabled>
                      {labels.niUngrouped}
                    </option>
                    {groups.map((g) => (
                      <option key={g.id} value={g.id}>
                        {g.name}
                      </option>
                    ))}
                  </select>
                  <ConsoleButton size="sm" disabled={moving || !choice || choice === props.groupId} onClick={() => void move()} data-action="move-group">
                    {labels.niMoveGroup}
                  </ConsoleButton>
                </>
              ) : (
                <span>{props.groupName || labels.niUngrouped}</span>
              )}
              {moveError && (
                <span className="cq-err-text" role="alert">
                  {moveError}
                </span>
              )}
            </div>
          )}
          <div className="cq-muted cq-ni-banner-sub">
            {host.hostname} · {platformName(host.platform)}/{host.arch} · v{host.version}
          </div>
        </div>
        <div className="cq-ni-banner-actions">
          <ConsoleButton size="sm" onClick={props.onOpenUsage} data-action="open-usage">
            <Icon name="activity" size={13} /> {labels.usageView}
          </ConsoleButton>
          <ConsoleButton size="sm" onClick={props.onOpenUpdate} data-action="open-update">
            <Icon name="refresh" size={13} /> {labels.nuTitle}
          </ConsoleButton>
        </div>
      </div>

      <div className="cq-ni-cards cq-ni-cards-5">
        <Counter label={labels.projectLabel} value={String(num(host.projects))} />
        <Counter label={labels.sessions} value={String(num(sessions.total))} />
        <Counter label={labels.runningCount} value={String(num(sessions.running))} />
        <Counter label={labels.waitingCount} value={String(num(sessions.waiting))} />
        <Counter label={labels.tokens} value={`${formatTokensShort(host.usage?.tokensIn)} / ${formatTokensShort(host.usage?.tokensOut)}`} />
      </div>

      <dl className="cq-ni-facts">
        <dt>{labels.nsProviderName}</dt>
        <dd>{name}</dd>
        <dt>{labels.platform}</dt>
        <dd>
          {platformName(host.platform)} / {host.arch} · {host.release}
        </dd>
        <dt>{labels.niVersion}</dt>
        <dd data-testid="node-version">
          v{host.version} · {host.mode}
        </dd>
        <dt>{labels.niUptime}</dt>
        <dd>{formatUptime(host.uptimeSec, { days: labels.niUptimeDays, hours: labels.niUptimeHours })}</dd>
        <dt>{labels.ip}</dt>
        <dd>{address}</dd>
        <dt>load</dt>
        <dd>{load}</dd>
      </dl>

      <div className="cq-ni-cards cq-ni-cards-4">
        <HwCard icon="cpu" title={labels.niCpu} value={formatLabel(labels.niCpuCores, { n: num(host.cpu?.count) }, labels.lang)} sub={host.cpu?.model ?? ''} />
        <HwCard icon="memory" title={labels.niMemory} value={`${formatBytes(memUsed)} / ${formatBytes(memTotal)}`} share={memTotal > 0 ? memUsed / memTotal : 0} />
        <HwCard
          icon="storage"
          title={labels.niStorage}
          value={disk ? `${formatBytes(num(disk.total) - num(disk.free))} / ${formatBytes(disk.total)}` : '-'}
          share={disk ? usedPercent(disk.total, disk.free) / 100 : undefined}
          sub={disk?.path ?? ''}
        />
        <HwCard icon="network" title={labels.niNetwork} value={address} sub={formatLabel(labels.niInterfaces, { n: network.length }, labels.lang)} />
      </div>

      <h4 className="cq-ni-h">
        {labels.niStorage} · {disks.length}
      </h4>
      <div className="cq-table-wrap">
        <table className="cq-table cq-table-sm" data-testid="node-disks">
          <thead>
            <tr>
              <th>{labels.niStorageMount}</th>
              <th className="cq-align-right">{labels.niStorageTotal}</th>
              <th className="cq-align-right">{labels.niStorageUsed}</th>
              <th className="cq-align-right">{labels.niStorageFree}</th>
              <th>{labels.niStorageUsage}</th>
            </tr>
          </thead>
          <tbody>
            {disks.map((d, i) => {
              const pct = usedPercent(d.total, d.free);
              return (
                <tr key={(d.path ?? '') + i}>
                  <td className="cq-ni-mono">{d.path}</td>
                  <td className="cq-align-right">{formatBytesCell(num(d.total))}</td>
                  <td className="cq-align-right">{formatBytesCell(Math.max(0, num(d.total) - num(d.free)))}</td>
                  <td className="cq-align-right">{formatBytesCell(num(d.free))}</td>
                  <td className="cq-ni-nowrap">
                    <span className="cq-ni-meter">
                      <span style={{ width: `${Math.min(100, Math.max(0, pct))}%` }} />
                    </span>{' '}
                    {pct}%
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>

      <h4 className="cq-ni-h">{labels.niNetwork}</h4>
      <div className="cq-table-wrap">
        <table className="cq-table cq-table-sm">
          <thead>
            <tr>
              <th>iface</th>
              <th>address</th>
              <th>family</th>
            </tr>
          </thead>
          <tbody>
            {network.map((n, i) => (
              <tr key={`${n.name}-${n.address}-${i}`}>
                <td>{n.name}</td>
                <td className="cq-ni-mono">{n.address}</td>
                <td>
                  {String(n.family ?? '')}
                  {n.internal ? ' · internal' : ''}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>

      <h4 className="cq-ni-h">
        {labels.niRunningSessions} {num(sessions.running)} · {labels.niWaitingSessions} {num(sessions.waiting)}
      </h4>
      <div className="cq-table-wrap">
        <table className="cq-table cq-table-sm">
          <tbody>
            {items.map((s, i) => (
              <tr key={`${s.projectId}-${s.sessionId}-${i}`}>
                <td>{s.projectName}</td>
                <td>{s.name || String(s.sessionId ?? '').slice(0, 10)}</td>
                <td>
                  <span className="cq-ni-badge">{s.status}</span>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>

      {renaming && props.onRename && (
        <PromptDialog
          title={labels.rename}
          label={labels.nsProviderName}
          defaultValue={label ?? ''}
          onConfirm={async (value) => {
            if (value !== label) await props.onRename!(value);
          }}
          onClose={() => setRenaming(false)}
        />
      )}
    </div>
  );
}

function Counter({ label, value }: { label: string; value: string }) {
  return (
    <div className="cq-ni-card">
      <span className="cq-ni-card-label">{label}</span>
      <b className="cq-ni-card-value">{value}</b>
    </div>
  );
}

function HwCard({ icon, title, value, sub, share }: { icon: string; title: string; value: string; sub?: string; share?: number }) {
  return (
    <div className="cq-ni-card cq-ni-hw">
      <span className="cq-ni-card-label">
        <Icon name={icon} size={13} /> {title}
      </span>
      <b className="cq-ni-card-value">{value}</b>
      {share !== undefined && (
        <span className="cq-ni-meter">
          <span style={{ width: `${Math.round(Math.min(1, Math.max(0, share)) * 100)}%` }} />
        </span>
      )}
      {sub ? (
        <span className="cq-muted cq-ni-card-sub" title={sub}>
          {sub}
        </span>
      ) : null}
    </div>
  );
}
