// The devices tab: shared devices in a section of their own, then the user's own devices by group, ordered,
// filtered and cut into pages of 100; group and device management, leaving a share, and enrolment.

import { useState, type MouseEvent, type ReactNode } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { createEnrollmentCode, createFleet, deleteFleet, getFleetPairing, leaveSharedNode, moveFleetNode, removeFleetNode, renameFleet, renameFleetNode } from '../../lib/hub/fleetApi';
import { HubError } from '../../lib/hub/request';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { Fleet } from '../../lib/hub/types';
import { navigate } from '../../context/router';
import { PromptDialog } from '../../ui/common/PromptDialog';
import { Button } from '../../ui/widgets/Button';
import { ConfirmDialog } from '../../ui/widgets/ConfirmDialog';
import { EmptyState } from '../../ui/widgets/EmptyState';
import { ErrorState } from '../../ui/widgets/ErrorState';
import { Field } from '../../ui/widgets/Field';
import { Icon } from '../../ui/widgets/Icon';
import { Modal } from '../../ui/widgets/Modal';
import { PinButton } from '../../ui/widgets/PinButton';
import { NodeInfoDialog } from '../../tools/nodeInfo/NodeInfoDialog';
import { devicePath, useRemoteNodeClient } from '../common';
import { CLOSED_ENROLL, EnrollDialog, preselectedGroup, type EnrollState } from '../devices/EnrollDialog';
import { FirstDeviceGuide } from '../devices/FirstDeviceGuide';
import { ShareListDialog } from '../devices/ShareListDialog';
import { compareDevices, deviceMatches, devicePinKey, filterTerm, orderGroupsByActivity, pageOf } from '../devices/deviceOrder';
import { shareDate } from './NodeCard';
import { NodeCard, type NodeTaskStatus } from './NodeCard';
import { SearchBox } from './SearchBox';
import type { WorkspaceDevice } from './workspaceModel';
import { useWorkspacePins } from './workspacePins';
import '../devices/devices.css';

export interface NodesTabProps {
  fleets: Fleet[];
  nodes: WorkspaceDevice[];
  /** This computer's device, tagged as such (none outside the desktop). */
  localDeviceId?: string | null;
  onReload: () => Promise<void>;
  onOpenTask: (device: WorkspaceDevice, kind: NodeTaskStatus) => void;
}

const TOPUP_CODES = new Set(['insufficient', 'node_billing_suspended']);
const codeOf = (e: unknown) => (e instanceof HubError ? e.code : (e as { code?: string } | null)?.code);
const nameOf = (d: WorkspaceDevice) => d.label || d.nodeId;
const stop = (e: MouseEvent) => e.stopPropagation();

/** The information dialog opens once the device's gateway client exists, and drops it on close. */
function DeviceInfo({ device, fleets, onMove, onClose }: { device: WorkspaceDevice; fleets: Fleet[]; onMove: (groupId: string) => Promise<void>; onClose: () => void }) {
  const client = useRemoteNodeClient({
    baseUrl: getHubBaseUrl(),
    token: getHubToken() ?? '',
    fleetId: device.fleetId,
    nodeId: device.nodeId,
    label: nameOf(device),
    client: 'web',
  });
  if (!client) return null;
  return (
    <NodeInfoDialog
      client={client}
      label={nameOf(device)}
      groupName={device.fleetName}
      groups={fleets.map((f) => ({ id: f.id, name: f.name }))}
      groupId={device.fleetId}
      // Only the owner may move a device; a share recipient sees the group but gets no move control.
      onMoveGroup={device.shared ? undefined : onMove}
      onClose={onClose}
    />
  );
}

export function NodesTab({ fleets, nodes, localDeviceId = null, onReload, onOpenTask }: NodesTabProps) {
  const { t, locale } = useI18n();
  const errorText = useErrorText();
  const { isPinned, togglePin } = useWorkspacePins();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [topupHint, setTopupHint] = useState(false);
  const [filter, setFilter] = useState('');
  const [page, setPage] = useState(0);
  const [createOpen, setCreateOpen] = useState(false);
  const [groupName, setGroupName] = useState('');
  const [renamingGroup, setRenamingGroup] = useState<Fleet | null>(null);
  const [deletingGroup, setDeletingGroup] = useState<Fleet | null>(null);
  const [infoDevice, setInfoDevice] = useState<WorkspaceDevice | null>(null);
  const [renamingDevice, setRenamingDevice] = useState<WorkspaceDevice | null>(null);
  const [removing, setRemoving] = useState<WorkspaceDevice | null>(null);
  const [leaving, setLeaving] = useState<WorkspaceDevice | null>(null);
  const [sharesOf, setSharesOf] = useState<WorkspaceDevice | null>(null);
  const [enroll, setEnroll] = useState<EnrollState>(CLOSED_ENROLL);

  const hubBase = getHubBaseUrl();
  const term = filterTerm(filter);
  const named = fleets.filter((f) => !f.ungrouped);
  const ungrouped = fleets.find((f) => f.ungrouped);
  const own = nodes.filter((d) => !d.shared);
  const shared = nodes.filter((d) => d.shared);
  const matchingOwn = own.filter((d) => deviceMatches(d, term));
  const matchingShared = shared.filter((d) => deviceMatches(d, term));
  const order = compareDevices((key) => isPinned('nodes', key));
  const shown = pageOf([...matchingOwn].sort(order), page);
  const onPage = new Set(shown.items);

  /** Create group, delete group, remove and leave: one at a time, failures in the error block. */
  const wrapped = async (run: (base: string, token: string) => Promise<unknown>): Promise<boolean> => {
    const token = getHubToken();
    if (!token) return false;
    setBusy(true);
    setError('');
    setTopupHint(false);
    try {
      await run(getHubBaseUrl(), token);
      await onReload();
      return true;
    } catch (e) {
      setError(errorText(e));
      if (TOPUP_CODES.has(codeOf(e) ?? '')) setTopupHint(true);
      return false;
    } finally {
      setBusy(false);
    }
  };

  /** Rename and move run inside their dialogs, which show a failure themselves. */
  const direct = async (run: (base: string, token: string) => Promise<unknown>) => {
    const token = getHubToken();
    if (!token) return;
    await run(getHubBaseUrl(), token);
    await onReload();
  };

  const changeFilter = (value: string) => {
    if (filterTerm(value) !== term) setPage(0);
    setFilter(value);
  };

  const openEnroll = () => {
    setError('');
    setEnroll({ open: true, fleetId: preselectedGroup(fleets), code: null, pairing: null, busy: false });
  };
  const openCreate = () => {
    setError('');
    setCreateOpen(true);
  };

  const requestCode = async () => {
    const token = getHubToken();
    if (!token || !enroll.fleetId) return;
    setEnroll((s) => ({ ...s, busy: true }));
    setError('');
    setTopupHint(false);
    try {
      const code = await createEnrollmentCode(getHubBaseUrl(), token, enroll.fleetId);
      setEnroll((s) => ({ ...s, code }));
    } catch (e) {
      setError(errorText(e));
      if (codeOf(e) === 'insufficient') setTopupHint(true);
    } finally {
      setEnroll((s) => ({ ...s, busy: false }));
    }
  };

  const requestPairing = async () => {
    const token = getHubToken();
    if (!token || !enroll.fleetId) return;
    setEnroll((s) => ({ ...s, busy: true }));
    setError('');
    try {
      const pairing = await getFleetPairing(getHubBaseUrl(), token, enroll.fleetId);
      setEnroll((s) => ({ ...s, pairing }));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setEnroll((s) => ({ ...s, busy: false }));
    }
  };

  const card = (d: WorkspaceDevice, fleetName: string | undefined) => {
    const pinned = isPinned('nodes', devicePinKey(d));
    const open = () => navigate(devicePath(d.fleetId, d.nodeId));
    const pin = <PinButton pinned={pinned} onToggle={() => togglePin('nodes', devicePinKey(d))} onError={(e) => setError(errorText(e))} />;
    const detail = (
      <Button size="small" onClick={() => setInfoDevice(d)}>
        <Icon name="info" size={13} /> {t('node.detail')}
      </Button>
    );
    const enter = (
      <Button size="small" variant="primary" onClick={open}>
        <Icon name="play" size={13} /> {t('node.enter')}
      </Button>
    );
    const actions: ReactNode = d.shared ? (
      <div className="dv-actions" onClick={stop}>
        {pin}
        {detail}
        {enter}
        <Button size="small" variant="danger-ghost" disabled={busy} onClick={() => setLeaving(d)}>
          <Icon name="logout" size={13} /> {t('share.leave')}
        </Button>
      </div>
    ) : (
      <div className="dv-actions" onClick={stop}>
        {pin}
        {detail}
        <Button size="small" variant="ghost" onClick={() => setRenamingDevice(d)}>
          <Icon name="edit" size={13} /> {t('common.rename')}
        </Button>
        {enter}
        <Button size="small" variant="danger-ghost" disabled={busy} onClick={() => setRemoving(d)}>
          <Icon name="trash" size={13} /> {t('common.remove')}
        </Button>
      </div>
    );
    return (
      <NodeCard
        key={d.fleetId + '/' + d.nodeId}
        node={d}
        fleetName={fleetName}
        localLabel={localDeviceId && d.nodeId === localDeviceId ? t('deviceGroup.localTag') : undefined}
        className={pinned ? 'ws-pinned' : undefined}
        shares={d.sharedOut}
        onOpenShares={d.sharedOut && d.sharedOut.length > 0 ? () => setSharesOf(d) : undefined}
        onOpen={open}
        onOpenTask={(kind) => onOpenTask(d, kind)}
        actions={actions}
      />
    );
  };

  const groupSection = (f: Fleet) => {
    const all = matchingOwn.filter((d) => d.fleetId === f.id);
    const here = shown.items.filter((d) => d.fleetId === f.id);
    const hasAny = own.some((d) => d.fleetId === f.id);
    if (here.length === 0 && (all.length > 0 || term)) return null;
    return (
      <section key={f.id} className="ws-group dv-group" aria-label={f.name} data-fleet={f.id}>
        <div className="dv-group-head">
          <Icon name="folder" size={15} />
          <h3 className="ws-group-title">{f.name}</h3>
          <span className="dv-count">{all.length}</span>
          <span className="dv-spacer" />
          {!f.ungrouped && (
            <>
              <Button size="small" variant="ghost" onClick={() => setRenamingGroup(f)}>
                {t('common.rename')}
              </Button>
              <Button size="small" variant="ghost" disabled={busy} onClick={() => setDeletingGroup(f)}>
                {t('common.delete')}
              </Button>
            </>
          )}
        </div>
        {hasAny ? (
          <div className="ws-cards">{here.map((d) => card(d, f.name))}</div>
        ) : (
          <div className="dv-empty-box">{t(f.ungrouped ? 'deviceGroup.emptyUngrouped' : 'deviceGroup.empty')}</div>
        )}
      </section>
    );
  };

  const sharedLabel = (d: WorkspaceDevice) =>
    t('share.sharedFrom', { owner: d.shared?.ownerLabel ?? '', date: d.shared?.expiresAt ? shareDate(d.shared.expiresAt, locale) : '-' });

  const guide = named.length === 0 && nodes.length === 0;
  const ordered = orderGroupsByActivity(named, nodes);

  return (
    <div className="ws-nodes dv-tab">
      <div className="dv-toolbar">
        <Button size="small" onClick={openCreate}>
          <Icon name="plus" size={13} /> {t('deviceGroups.create')}
        </Button>
        <span className="dv-spacer" />
        <SearchBox value={filter} onChange={changeFilter} placeholder={t('ws.filterNodesPlaceholder')} label={t('ws.filterNodes')} clearLabel={t('ws.clearFilter')} />
        <Button size="small" variant="primary" disabled={fleets.length === 0} onClick={openEnroll}>
          <Icon name="plus" size={13} /> {t('deviceGroup.genEnrollment')}
        </Button>
      </div>
      {error && <ErrorState onRetry={() => void onReload()}>{error}</ErrorState>}
      {guide ? (
        <FirstDeviceGuide hubBase={hubBase} onEnroll={openEnroll} onCreateGroup={openCreate} />
      ) : (
        <>
          {matchingShared.length > 0 && (
            <section className="ws-group dv-group" aria-label={t('share.title')} data-testid="shared-devices">
              <div className="dv-group-head">
                <Icon name="group" size={15} />
                <h3 className="ws-group-title">{t('share.title')}</h3>
                <span className="dv-count">{matchingShared.length}</span>
              </div>
              <div className="ws-cards">{matchingShared.map((d) => card(d, sharedLabel(d)))}</div>
            </section>
          )}
          {ordered.map(groupSection)}
          {named.length > 0 && ungrouped && groupSection(ungrouped)}
          {named.length === 0 && (
            <div className="ws-cards">{shown.items.filter((d) => ungrouped && d.fleetId === ungrouped.id && onPage.has(d)).map((d) => card(d, undefined))}</div>
          )}
          {term && matchingOwn.length === 0 && <EmptyState>{t('ws.searchNoResult')}</EmptyState>}
          {matchingOwn.length > 0 && (
            <div className="dv-pager">
              <span className="muted">{t('ws.pageSummary', { total: shown.total, from: shown.from, to: shown.to })}</span>
              <span className="dv-spacer" />
              <span className="dv-page-info">{t('ws.pageInfo', { page: shown.page + 1, pages: shown.pages })}</span>
              <Button size="small" disabled={shown.page === 0} onClick={() => setPage(shown.page - 1)}>
                {t('ws.pagePrev')}
              </Button>
              <Button size="small" disabled={shown.page >= shown.pages - 1} onClick={() => setPage(shown.page + 1)}>
                {t('ws.pageNext')}
              </Button>
            </div>
          )}
        </>
      )}

      {createOpen && (
        <Modal title={t('deviceGroups.create')} icon="plus" onClose={() => setCreateOpen(false)}>
          {error && <div className="msg-err">{error}</div>}
          <Field
            label={t('deviceGroups.name')}
            placeholder={t('deviceGroups.namePlaceholder')}
            value={groupName}
            autoFocus
            name="group-name"
            onChange={(e) => setGroupName(e.target.value)}
          />
          <div className="modal-actions">
            <Button onClick={() => setCreateOpen(false)}>{t('common.cancel')}</Button>
            <Button
              variant="primary"
              disabled={busy || !groupName.trim()}
              onClick={async () => {
                const name = groupName.trim();
                if (await wrapped((b, tk) => createFleet(b, tk, name))) {
                  setGroupName('');
                  setCreateOpen(false);
                }
              }}
            >
              {t('deviceGroups.createBtn')}
            </Button>
          </div>
        </Modal>
      )}
      {renamingGroup && (
        <PromptDialog
          title={t('common.rename')}
          label={t('deviceGroups.name')}
          defaultValue={renamingGroup.name}
          icon="group"
          onClose={() => setRenamingGroup(null)}
          onConfirm={async (name) => {
            await direct((b, tk) => renameFleet(b, tk, renamingGroup.id, name));
            setRenamingGroup(null);
          }}
        />
      )}
      {deletingGroup && (
        <ConfirmDialog
          title={t('common.delete')}
          message={t('deviceGroups.confirmDelete', { name: deletingGroup.name })}
          confirmText={t('common.delete')}
          danger
          icon="trash"
          onClose={() => setDeletingGroup(null)}
          onConfirm={() => {
            const f = deletingGroup;
            setDeletingGroup(null);
            void wrapped((b, tk) => deleteFleet(b, tk, f.id));
          }}
        />
      )}
      {renamingDevice && (
        <PromptDialog
          title={t('common.rename')}
          label={t('deviceGroups.thName')}
          defaultValue={renamingDevice.label ?? ''}
          placeholder={t('node.renamePrompt')}
          icon="server"
          onClose={() => setRenamingDevice(null)}
          onConfirm={async (label) => {
            await direct((b, tk) => renameFleetNode(b, tk, renamingDevice.fleetId, renamingDevice.nodeId, label));
            setRenamingDevice(null);
          }}
        />
      )}
      {removing && (
        <ConfirmDialog
          title={t('common.remove')}
          message={t('deviceGroup.confirmRemove', { name: nameOf(removing) })}
          confirmText={t('common.remove')}
          danger
          icon="trash"
          onClose={() => setRemoving(null)}
          onConfirm={() => {
            const d = removing;
            setRemoving(null);
            void wrapped((b, tk) => removeFleetNode(b, tk, d.fleetId, d.nodeId));
          }}
        />
      )}
      {leaving && (
        <ConfirmDialog
          title={t('share.leave')}
          message={t('share.leaveConfirm', { name: nameOf(leaving) })}
          confirmText={t('share.leave')}
          danger
          icon="logout"
          onClose={() => setLeaving(null)}
          onConfirm={() => {
            const d = leaving;
            setLeaving(null);
            void wrapped((b, tk) => leaveSharedNode(b, tk, d.nodeId));
          }}
        />
      )}
      {sharesOf && <ShareListDialog nodeLabel={nameOf(sharesOf)} shares={sharesOf.sharedOut ?? []} onClose={() => setSharesOf(null)} />}
      {infoDevice && (
        <DeviceInfo
          device={infoDevice}
          fleets={fleets}
          onClose={() => setInfoDevice(null)}
          onMove={async (groupId) => {
            await direct((b, tk) => moveFleetNode(b, tk, infoDevice.fleetId, infoDevice.nodeId, groupId));
            setInfoDevice(null);
          }}
        />
      )}
      {enroll.open && (
        <EnrollDialog
          fleets={fleets}
          state={enroll}
          hubBase={hubBase}
          error={error}
          topupHint={topupHint}
          onSelect={(fleetId) => setEnroll((s) => ({ ...s, fleetId }))}
          onGenerate={() => void requestCode()}
          onPairing={() => void requestPairing()}
          onRegenerate={() => setEnroll((s) => ({ ...s, code: null }))}
          onTopup={() => {
            setEnroll((s) => ({ ...s, open: false }));
            navigate('/settings/api');
          }}
          onClose={() => setEnroll((s) => ({ ...s, open: false }))}
        />
      )}
    </div>
  );
}
