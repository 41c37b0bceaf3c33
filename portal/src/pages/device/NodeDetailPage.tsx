// The page of one remote device: the agent console over the Hub's gateway, with what belongs to the Hub
// around it (the account's role on the device, renaming and moving it, sharing, its activity, leaving a
// share, the device switcher and the live online state with a delayed offline notice).

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { langLocale, useErrorText, useI18n } from '../../i18n';
import { getFleetNode, leaveSharedNode, listFleets, listNodeGrants, moveFleetNode, renameFleetNode } from '../../lib/hub/fleetApi';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { Fleet, FleetNode, NodeGrant } from '../../lib/hub/types';
import { useHubRealtime } from '../../lib/hub/useHubRealtime';
import { useAuth } from '../../context/auth/authContext';
import { useHubSession } from '../../context/auth/useHubSession';
import { pushRecentSession } from '../../context/recentSessions';
import { navigate, useConsoleNav } from '../../context/router';
import { useTopupDialog } from '../../console/chrome';
import { HostedConsole } from '../../console/HostedConsole';
import { useThisComputer } from '../../console/switcher/useThisComputer';
import { ConfirmDialog } from '../../ui/widgets/ConfirmDialog';
import { ErrorState } from '../../ui/widgets/ErrorState';
import { Icon } from '../../ui/widgets/Icon';
import { PageSkeleton } from '../../ui/widgets/PageSkeleton';
import { Spinner } from '../../ui/widgets/Spinner';
import { decodeRouteSegment, devicePath, useLatestGuard, useRemoteNodeClient } from '../common';
import { NodeActivityDialog } from '../devices/NodeActivityDialog';
import { withGroupNames } from '../../ui/common/groupName';
import { NodeShareDialog } from '../devices/NodeShareDialog';
import { TopupDialog } from '../topup/TopupDialog';
import { actorNamesOf, canManage, chatPlaceOf, displayLabel, OFFLINE_NOTICE_DELAY_MS } from './deviceModel';
import { NodeSwitchDialog } from './NodeSwitchDialog';
import './device.css';

export interface NodeDetailPageProps {
  /** The route's group and device segments as they stand in the path (still percent-encoded). */
  fleetSegment: string;
  nodeSegment: string;
}

type Open = 'devices' | 'share' | 'activity' | 'leave' | null;

const backToWorkspace = () => navigate('/workspace');

function formatExpiry(value: string | null | undefined, locale: string): string {
  if (!value) return '';
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? value : d.toLocaleString(locale);
}

export function NodeDetailPage({ fleetSegment, nodeSegment }: NodeDetailPageProps) {
  const { t, lang } = useI18n();
  const thisComputer = useThisComputer(t('local.title'));
  const errorText = useErrorText();
  const { user } = useAuth();
  const { baseUrl, token } = useHubSession();
  const realtime = useHubRealtime();
  // The ids are decoded here, once; the Hub client and `devicePath` encode them again on the way out.
  const fleetId = useMemo(() => decodeRouteSegment(fleetSegment), [fleetSegment]);
  const nodeId = useMemo(() => decodeRouteSegment(nodeSegment), [nodeSegment]);
  // The console's base is the route's own prefix, so its sub-route compares with the path as it stands.
  const base = '/fleets/' + fleetSegment + '/nodes/' + nodeSegment;
  const { nav, onNavChange } = useConsoleNav(base);

  const [record, setRecord] = useState<FleetNode | null>(null);
  const [fleets, setFleets] = useState<Fleet[]>([]);
  const [loading, setLoading] = useState(true);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [actionError, setActionError] = useState<unknown>(null);
  const [grants, setGrants] = useState<NodeGrant[] | null>(null);
  const [open, setOpen] = useState<Open>(null);
  const guard = useLatestGuard();

  const reload = useCallback(async () => {
    const session = getHubToken();
    if (!session) return;
    const ticket = guard.next();
    const hub = getHubBaseUrl();
    try {
      const [node, groups] = await Promise.all([getFleetNode(hub, session, fleetId, nodeId), listFleets(hub, session)]);
      if (!guard.isLatest(ticket)) return;
      setRecord(node ?? null);
      setFleets(groups ?? []);
      setError(null);
      setLoaded(true);
    } catch (e) {
      if (guard.isLatest(ticket)) setError(e ?? new Error(String(e)));
    } finally {
      if (guard.isLatest(ticket)) setLoading(false);
    }
  }, [guard, fleetId, nodeId]);

  useEffect(() => {
    void reload();
  }, [reload]);

  // Coming back to the window, or the browser back online: a background reload.
  useEffect(() => {
    const onBack = () => {
      if (!document.hidden) void reload();
    };
    document.addEventListener('visibilitychange', onBack);
    window.addEventListener('online', onBack);
    return () => {
      document.removeEventListener('visibilitychange', onBack);
      window.removeEventListener('online', onBack);
    };
  }, [reload]);

  // Live online state: the device's own status events, after the record has loaded. Back from offline,
  // the record is loaded again (the console then loads afresh).
  const recordRef = useRef(record);
  recordRef.current = record;
  const { subscribe } = realtime;
  useEffect(
    () =>
      subscribe((event) => {
        if (event.kind !== 'nodeStatus' || event.status.nodeId !== nodeId) return;
        const held = recordRef.current;
        if (!held || held.online === event.status.online) return;
        const next = { ...held, online: event.status.online };
        recordRef.current = next;
        setRecord(next);
        if (!held.online && next.online) void reload();
      }),
    [subscribe, nodeId, reload],
  );

  // The console hears of an offline device only after it has stayed offline for a while.
  const onlineValue = record ? record.online : undefined;
  const [offline, setOffline] = useState(false);
  useEffect(() => {
    if (onlineValue === true) {
      setOffline(false);
      return;
    }
    const timer = setTimeout(() => setOffline(true), OFFLINE_NOTICE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [onlineValue]);

  const label = displayLabel(record, nodeId);
  const manage = canManage(record);
  const client = useRemoteNodeClient({ baseUrl, token: token ?? '', fleetId, nodeId, label, client: 'web' });

  // The grants name the other accounts whose turns the console shows; owners only.
  const hasRecord = record !== null;
  useEffect(() => {
    setGrants(null);
    const session = getHubToken();
    if (!hasRecord || !manage || !session) return;
    let current = true;
    listNodeGrants(getHubBaseUrl(), session, fleetId, nodeId).then(
      (list) => current && setGrants(list ?? []),
      () => {
        // Without the grants the console names only the owner.
      },
    );
    return () => {
      current = false;
    };
  }, [hasRecord, manage, fleetId, nodeId]);
  const actorNames = useMemo(() => actorNamesOf(record, manage ? grants : null), [record, manage, grants]);

  // A chat named in the path: the path gains its workspace, and the chat joins the recent chats.
  const chatId = nav?.tabId?.startsWith('s:') ? nav.tabId.slice(2) : undefined;
  const place = chatId ? chatPlaceOf(record, chatId) : null;
  useEffect(() => {
    if (!place || !nav || nav.projectId === place.projectId) return;
    onNavChange({ ...nav, panel: nav.panel ?? 'sessions', projectId: place.projectId });
  }, [place?.projectId, nav, onNavChange]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (!place?.session) return;
    pushRecentSession({
      fleetId,
      nodeId,
      nodeLabel: label,
      projectId: place.projectId,
      projectName: place.projectName,
      sessionId: place.session.sessionId,
      sessionName: place.session.name,
    });
    // Again after every reload of the record: it is a new object each time.
  }, [record, place?.projectId, place?.projectName, place?.session?.sessionId, place?.session?.name, label, fleetId, nodeId]); // eslint-disable-line react-hooks/exhaustive-deps

  const rename = useCallback(
    async (next: string) => {
      await renameFleetNode(getHubBaseUrl(), getHubToken() ?? '', fleetId, nodeId, next);
      await reload();
    },
    [fleetId, nodeId, reload],
  );
  const move = useCallback(
    async (groupId: string) => {
      await moveFleetNode(getHubBaseUrl(), getHubToken() ?? '', fleetId, nodeId, groupId);
      navigate(devicePath(groupId, nodeId));
    },
    [fleetId, nodeId],
  );
  const leave = useCallback(async () => {
    setOpen(null);
    setActionError(null);
    try {
      await leaveSharedNode(getHubBaseUrl(), getHubToken() ?? '', nodeId);
      navigate('/workspace');
    } catch (e) {
      // Said, not swallowed: the user asked to leave and should know it did not happen.
      setActionError(e ?? new Error(String(e)));
    }
  }, [nodeId]);

  // A shortfall the console meets opens the top-up dialog over the console, which stays as it is.
  const topup = useTopupDialog(TopupDialog);
  const openTopup = topup.open;

  const ungroupedWord = t('ni.ungrouped');
  const nodeGroups = useMemo(() => withGroupNames(fleets, ungroupedWord).map((f) => ({ id: f.id, name: f.name })), [fleets, ungroupedWord]);
  const ownGroup = nodeGroups.find((g) => g.id === fleetId);
  const groupName = manage
    ? ownGroup?.name ?? record?.fleetName ?? ''
    : t('share.sharedFrom', { owner: record?.access?.ownerLabel ?? '', date: formatExpiry(record?.access?.expiresAt, langLocale(lang)) });

  const headerExtra = (
    <span className="node-header-actions">
      <button type="button" className="cq-btn cq-ghost cq-small" data-action="activity" onClick={() => setOpen('activity')}>
        <Icon name="activity" size={13} />
        {t('share.activity')}
      </button>
      {manage ? (
        <button type="button" className="cq-btn cq-ghost cq-small" data-action="share" onClick={() => setOpen('share')}>
          <Icon name="group" size={13} />
          {t('share.title')}
        </button>
      ) : (
        <button type="button" className="cq-btn cq-ghost cq-small" data-action="leave" onClick={() => setOpen('leave')}>
          <Icon name="logout" size={13} />
          {t('share.leave')}
        </button>
      )}
    </span>
  );

  // The app bar's menu: the page's entries before the switcher's.
  const menuExtra = useMemo(
    () => [
      { id: 'activity', label: t('share.activity'), icon: 'activity', onSelect: () => setOpen('activity') },
      manage
        ? { id: 'share', label: t('share.title'), icon: 'group', onSelect: () => setOpen('share') }
        : { id: 'leave', label: t('share.leave'), icon: 'logout', onSelect: () => setOpen('leave') },
    ],
    [manage, t],
  );

  if (loading) return <PageSkeleton />;
  if (!loaded) {
    return (
      <div className="node-page" data-page="remoteNode">
        <ErrorState onRetry={() => void reload()}>{errorText(error)}</ErrorState>
      </div>
    );
  }
  if (!record) {
    return (
      <div className="node-page" data-page="remoteNode">
        <ErrorState>{t('node.notFound')}</ErrorState>
      </div>
    );
  }

  const notice = error ?? actionError;
  return (
    <div className="node-page" data-page="remoteNode" data-node={nodeId}>
      {notice != null && (
        // A failed background reload keeps the console working; the message sits above it.
        <div className="node-inline-error" role="alert">
          <span>{errorText(notice)}</span>
          {error != null && (
            <button type="button" className="cq-btn cq-small" onClick={() => void reload()}>
              {t('common.retry')}
            </button>
          )}
          {error == null && (
            <button type="button" className="cq-btn cq-ghost cq-small" aria-label={t('common.close')} onClick={() => setActionError(null)}>
              <Icon name="close" size={12} />
            </button>
          )}
        </div>
      )}
      <div className="node-layout">
        <div className="node-console-col">
          {client ? (
            <HostedConsole
              client={client}
              composerNodeId={client.descriptor?.id}
              offline={offline}
              nodeLabel={label}
              nodeGroupName={groupName}
              nodeGroups={nodeGroups}
              nodeGroupId={fleetId}
              onMoveGroup={manage ? move : undefined}
              onNodeRename={manage ? rename : undefined}
              onSwitchNode={() => setOpen('devices')}
              hideProjectBar
              headerExtra={headerExtra}
              onBack={backToWorkspace}
              menuExtra={menuExtra}
              place={{ fleetId, nodeId, nodeLabel: label, ...(place ? { projectId: place.projectId } : {}), ...(chatId ? { sessionId: chatId } : {}) }}
              thisComputer={thisComputer}
              nav={nav}
              onNavChange={onNavChange}
              onOpenTopup={openTopup}
              actorNames={actorNames ?? undefined}
              selfActorId={user?.id}
              cloudLoggedIn
            />
          ) : (
            <div className="node-console-wait">
              <Spinner />
            </div>
          )}
        </div>
      </div>
      <NodeSwitchDialog open={open === 'devices'} onClose={() => setOpen(null)} current={{ fleetId, nodeId }} />
      {topup.node}
      {open === 'share' && <NodeShareDialog fleetId={fleetId} nodeId={nodeId} nodeLabel={label} onClose={() => setOpen(null)} />}
      {open === 'activity' && <NodeActivityDialog nodeId={nodeId} nodeLabel={label} selfUserId={user?.id} onClose={() => setOpen(null)} />}
      {open === 'leave' && (
        <ConfirmDialog
          title={t('share.leave')}
          message={t('share.leaveConfirm', { name: label })}
          confirmText={t('share.leave')}
          cancelText={t('common.cancel')}
          danger
          icon="logout"
          onConfirm={() => void leave()}
          onClose={() => setOpen(null)}
        />
      )}
    </div>
  );
}
