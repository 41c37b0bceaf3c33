// What the frame lends to the side panels and tab views of the workspace tools (files, git, terminals).
// Each tool's slot file maps these onto its own component, so the frame itself stays tool-agnostic.

import type { ConsoleNav } from '../../../context/router';
import type { NodeClient } from '../../../lib/node';
import type { ConsoleTab } from '../tabs';
import type { NodeProject } from '../useNodeProjects';

export interface FrameSlotProps {
  client: NodeClient;
  projectId: string;
  project: NodeProject;
  /** Opens (or brings to front) a tab in the main area and routes to it. */
  openTab: (tab: ConsoleTab) => void;
  /** Closes a tab by id. */
  closeTab: (id: string) => void;
  /**
   * A file or folder got a new path: every file and diff tab at or below `from` follows to `to`, keeping its
   * place and its contents; the route follows the tab in front.
   */
  renameTabs: (from: string, to: string) => void;
  /** Moves the console route (panel, tab). */
  go: (nav: ConsoleNav) => void;
  offline: boolean;
  nodeIsLocal: boolean;
  /** The id of the tab in front, if any (the git panel marks the file of a diff tab). */
  activeTabId?: string | null;
  /** The chat of the tab in front, if any. */
  sessionId?: string | null;
  /**
   * Asks the agent: starts a chat as the start screen's first message does (an unused chat is taken) and
   * opens it; rejects with the failure's message.
   */
  askAgent?: (text: string) => Promise<void>;
}

export interface TabSlotProps extends FrameSlotProps {
  tab: ConsoleTab;
  /** The tab is the one in front. */
  active: boolean;
  maximized?: boolean;
  onToggleMaximize?: () => void;
}
