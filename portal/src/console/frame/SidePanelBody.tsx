// What the side panel shows: the chat's changes while the route names them, else the panel in front (the
// chat list, or a workspace tool's panel once the project is known).

import { useLabels } from '../../ui/labels';
import { SessionList } from '../list/SessionList';
import type { PanelId } from './layout';
import { PANEL_LABEL } from './panelNames';
import { FilesPanelSlot, GitPanelSlot, SessionChangesPanel, TerminalPanelSlot } from './slots/lazySlots';
import type { FrameSlotProps } from './slots/slotProps';
import type { SessionEntry } from './useProjectSessions';

export interface SidePanelBodyProps {
  client: FrameSlotProps['client'];
  projectId: string | null;
  panel: PanelId | null;
  showChanges: boolean;
  slotBase: FrameSlotProps | null;
  sessions: SessionEntry[];
  activeChat: string | null;
  listAttention: ReadonlySet<string>;
  pinned: string[];
  openChat: (sessionId: string) => void;
  newChat: () => Promise<void>;
  renameChat: (sessionId: string, name: string) => void;
  deleteChat: (sessionId: string) => void;
  togglePin: (sessionId: string) => void;
}

export function SidePanelBody({ client, projectId, panel, showChanges, slotBase, sessions, activeChat, listAttention, pinned, openChat, newChat, renameChat, deleteChat, togglePin }: SidePanelBodyProps) {
  const labels = useLabels();
  return (
    <>
      {showChanges ? (
        <SessionChangesPanel client={client} projectId={projectId!} sessionId={activeChat} />
      ) : panel === 'sessions' ? (
        <SessionList
          sessions={sessions}
          selectedId={activeChat}
          attentionIds={listAttention}
          pinnedIds={pinned}
          onSelect={openChat}
          onCreate={() => void newChat()}
          onRename={renameChat}
          onDelete={deleteChat}
          onTogglePin={togglePin}
        />
      ) : slotBase && panel === 'files' ? (
        <FilesPanelSlot {...slotBase} />
      ) : slotBase && panel === 'git' ? (
        <GitPanelSlot {...slotBase} />
      ) : slotBase && panel === 'terminal' ? (
        <TerminalPanelSlot {...slotBase} />
      ) : (
        <div className="cq-frame-placeholder">{labels[PANEL_LABEL[panel!]]}</div>
      )}
    </>
  );
}
