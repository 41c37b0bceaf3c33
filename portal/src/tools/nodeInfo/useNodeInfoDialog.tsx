// What a console needs to offer the node information dialog: an opener for its header and the dialog to
// render while it is open. The console lends the node's facts and its navigation.

import { useCallback, useState, type ReactNode } from 'react';
import type { NodeClient } from '../../lib/node';
import type { NodeSettingsSection } from '../nodeSettings';
import { lazyPart } from '../../ui/common/lazyPart';
import type { NodeInfoDialogProps, NodeInfoTab } from './NodeInfoDialog';

// Every console has the opener; the dialog's code (overview, usage, settings) comes when it first opens.
const NodeInfoDialog = lazyPart(() => import('./NodeInfoDialog').then((m) => m.NodeInfoDialog));

export type NodeInfoHost = Omit<NodeInfoDialogProps, 'initialTab' | 'initialSection' | 'onClose' | 'client'> & { client: NodeClient };

export interface NodeInfoDialogHandle {
  open(tab?: NodeInfoTab, section?: NodeSettingsSection): void;
  /** The open dialog, or null. */
  node: ReactNode;
}

export function useNodeInfoDialog(host: NodeInfoHost): NodeInfoDialogHandle {
  const [shown, setShown] = useState<{ tab: NodeInfoTab; section?: NodeSettingsSection } | null>(null);
  const open = useCallback((tab: NodeInfoTab = 'overview', section?: NodeSettingsSection) => setShown({ tab, section }), []);
  const node = shown ? <NodeInfoDialog {...host} initialTab={shown.tab} initialSection={shown.section} onClose={() => setShown(null)} /> : null;
  return { open, node };
}
