// The console's node: whether it can be reached (and why not), its name, the balance and node dialogs, the
// node information dialog, and whether it has a usable model, asked again whenever a dialog may have
// changed a provider.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { ConsoleNav } from '../../context/router';
import type { NodeClient } from '../../lib/node';
import { useNodeInfoDialog } from '../../tools/nodeInfo/useNodeInfoDialog';
import type { ConsoleLabels } from '../../ui/labels';
import { useBalanceDialog } from '../chat/useBalanceDialog';
import { anyProviderHasKey } from '../chat/useModelCheck';
import { errorMessage, isClockSkewError, isNetworkError } from '../chrome';
import { useNodeDialogs } from './nodeDialogs';
import type { NodeConsoleProps } from './nodeConsoleProps';
import type { useNodeProjects } from './useNodeProjects';

export interface NodeWiringHost {
  client: NodeClient;
  props: NodeConsoleProps;
  labels: ConsoleLabels;
  load: ReturnType<typeof useNodeProjects>;
  projectId: string | null;
  sessionsError: unknown;
  offline: boolean;
  nodeIsLocal: boolean;
  go: (nav: ConsoleNav) => void;
  openChat: (sessionId: string) => void;
  newChat: () => Promise<void>;
}

export function useNodeWiring({ client, props, labels, load, projectId, sessionsError, offline, nodeIsLocal, go, openChat, newChat }: NodeWiringHost) {
  // State of the node.
  const down = load.phase === 'offline' || load.phase === 'unreachable';
  const clockSkew = load.phase === 'unreachable' && isClockSkewError(load.error, load.code);
  const downTitle = load.phase === 'offline' ? labels.nodeOfflineTitle : clockSkew ? labels.nodeClockSkewTitle : labels.nodeUnreachableTitle;
  const downHint = load.phase === 'offline' ? labels.nodeOfflineHint : clockSkew ? labels.nodeClockSkewHint : labels.nodeUnreachableHint;
  const shownError = sessionsError && !isNetworkError(sessionsError) ? errorMessage(sessionsError) : null;
  const nodeName = props.nodeLabel ?? client.descriptor.label;
  // One balance dialog for every tab, so a top-up made from one chat is seen by all of them.
  const onOpenTopup = props.onOpenTopup;
  const balance = useBalanceDialog(client, onOpenTopup ? (amount, done) => onOpenTopup(amount ?? undefined, done) : undefined);
  const dialogs = useNodeDialogs({
    client,
    nodeName,
    projects: load.projects,
    projectId,
    onOpenProject: (id) => go({ projectId: id, tabId: undefined }),
    onProjectsChanged: load.reload,
    onOpenTopup: onOpenTopup ? (amount, close) => onOpenTopup(amount ?? undefined, close) : undefined,
  });

  // Model readiness: asked at first, again whenever a node dialog closed (its settings may have changed a
  // provider) and after the onboarding. A failed answer keeps the previous one.
  const [llmCheckKey, setLlmCheckKey] = useState(0);
  const dialogOpen = dialogs.node !== null && dialogs.node !== undefined;
  const wasDialogOpen = useRef(dialogOpen);
  useEffect(() => {
    if (wasDialogOpen.current && !dialogOpen) setLlmCheckKey((k) => k + 1);
    wasDialogOpen.current = dialogOpen;
  }, [dialogOpen]);
  const [modelReady, setModelReady] = useState<boolean | null>(null);
  useEffect(() => {
    if (offline) return;
    let live = true;
    Promise.resolve()
      .then(() => client.getNodeLlm())
      .then((answer) => {
        const has = anyProviderHasKey(answer);
        if (live && has !== null) setModelReady(has);
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [client, offline, llmCheckKey]);

  // The node's name in the header opens the node information dialog.
  const nodeInfo = useNodeInfoDialog({
    client,
    projectId: projectId ?? undefined,
    label: nodeName,
    isLocal: nodeIsLocal,
    groupName: props.nodeGroupName,
    groups: props.nodeGroups,
    groupId: props.nodeGroupId,
    onMoveGroup: props.onMoveGroup,
    onRename: props.onNodeRename,
    onSwitchNode: props.onSwitchNode,
    onOpenProject: (id) => go({ projectId: id, tabId: undefined }),
    onProjectsChanged: load.reload,
    onLlmChanged: () => setLlmCheckKey((k) => k + 1),
    onOpenTopup: onOpenTopup ? (amount, close) => onOpenTopup(amount ?? undefined, close) : undefined,
    onOpenSession: openChat,
    onOpenSessionInProject: (p, s) => go({ projectId: p, panel: 'sessions', tabId: 's:' + s }),
    onNewSession: () => void newChat(),
  });

  // Closing the node information dialog may leave a provider changed: readiness is asked again.
  const infoOpen = nodeInfo.node !== null;
  const wasInfoOpen = useRef(infoOpen);
  useEffect(() => {
    if (wasInfoOpen.current && !infoOpen) setLlmCheckKey((k) => k + 1);
    wasInfoOpen.current = infoOpen;
  }, [infoOpen]);

  // A chat's settings requests ("/settings", the model guide, the composer's model entry) open the node
  // information dialog on its settings tab, on the model section when the request is about the model.
  const openNodeInfo = nodeInfo.open;
  const openSettings = useCallback(() => openNodeInfo('settings'), [openNodeInfo]);
  const openLlmSettings = useCallback(() => openNodeInfo('settings', 'llm'), [openNodeInfo]);

  return { down, downTitle, downHint, shownError, nodeName, balance, dialogs, llmCheckKey, setLlmCheckKey, modelReady, setModelReady, nodeInfo, openSettings, openLlmSettings };
}
