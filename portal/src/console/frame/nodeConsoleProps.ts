// What a host gives the node console: the node's client and texts, the route, the node's name and group
// for the node information dialog, and the host's chrome, header, switcher, top-up and chat input.

import type { ComponentType, ReactElement, ReactNode } from 'react';
import type { ConsoleNav } from '../../context/router';
import type { NodeClient } from '../../lib/node';
import type { ConsoleLabels } from '../../ui/labels';
import type { ComposerProps } from '../chat/composerContract';
import type { ConsoleChrome } from '../chrome';

/** A group of nodes the node can be moved to (the node information dialog offers them). */
export interface NodeGroupChoice {
  id: string;
  name: string;
}

export interface NodeConsoleProps {
  client: NodeClient;
  /** The console's texts; given, they are lent to every console component below. */
  labels?: Partial<ConsoleLabels>;
  className?: string;
  initialProjectId?: string;
  nav?: ConsoleNav;
  onNavChange?: (nav: ConsoleNav) => void;
  nodeLabel?: string;
  /** The host names the node right beside the header: the header's node button shows its icon alone. */
  nodeNamedByHost?: boolean;
  nodeIsLocal?: boolean;
  offline?: boolean;
  // For the node information dialog: the node's group, the groups it can move to, rename and switch.
  nodeGroupName?: string;
  nodeGroups?: readonly NodeGroupChoice[];
  nodeGroupId?: string;
  onMoveGroup?: (groupId: string) => void | Promise<void>;
  onNodeRename?: (name: string) => void | Promise<void>;
  onSwitchNode?: () => void;
  onOpenCloudAccount?: () => void;
  cloudLoggedIn?: boolean;
  /** Opens the hosted-model top-up for `amount`; `onDone` runs once the top-up went through. */
  onOpenTopup?: (amount?: number, onDone?: () => void) => void;
  onSessionChanged?: () => void;
  /** Display names of the actors of a shared node, and the id of this user's own actor. */
  actorNames?: Readonly<Record<string, string>>;
  selfActorId?: string;
  hideProjectBar?: boolean;
  hideChrome?: boolean;
  onChrome?: (chrome: ConsoleChrome) => void;
  onHeader?: (header: ReactElement | null) => void;
  headerExtra?: ReactNode;
  /** Opens the quick switcher with the console's current chrome. */
  onOpenSwitcher?: (chrome: ConsoleChrome) => void;
  /** A chat came to the front (the host records it among the recent chats). */
  onChatShown?: (chat: { projectId: string; projectName: string; sessionId: string; sessionName: string | null }) => void;
  /** The chat input; the chat view's plain input when absent. */
  composer?: ComponentType<ComposerProps>;
}
