// What the rich composer takes from the chat view, from its host (the node and the console's actions) and
// from the start screen, and what it hands back with a message.
import type { NodeClient } from '../../lib/node';
import type { ComposerProps, OutgoingAttachment } from '../chat/composerContract';
import type { PermissionMode } from './llmChoice';

/** What a host adds to the chat view's composer properties: the node and the console's actions. */
export interface ComposerHost {
  client: NodeClient;
  connected?: boolean;
  llmMissing?: boolean;
  /** The chat's provider ("" or absent: the project's own configuration) and model. */
  sessionProviderId?: string | null;
  sessionModel?: string | null;
  /** The node whose per-project provider choice is remembered. */
  nodeId?: string;
  onOpenLlmSettings?(): void;
  onNewSession?(): void;
  onOpenSettings?(): void;
  onOpenProjects?(): void;
  onOpenFile?(path: string): void;
  onSessionChanged?(): void;
}

/** What the composer adds when it stands on a project's start screen, before any chat exists. */
export interface StartScreenProps {
  /** The text to show while the user has not typed; a new value replaces it until then. */
  draft?: string;
  /** The start screen's draft, handed to the host 600 ms after the last change. */
  onEntryDraft?(text: string): void;
  /** Files dropped or pasted for this composer; they are attached, then reported consumed. */
  incomingFiles?: readonly File[] | null;
  onIncomingFilesConsumed?(): void;
}

/** The provider, model and mode chosen when a message is sent; a start screen creates its chat with them. */
export interface SendChoice {
  model?: string;
  mode: PermissionMode;
  providerId?: string;
}

export type RichComposerProps = Omit<ComposerProps, 'sessionId' | 'onSend'> &
  ComposerHost &
  StartScreenProps & {
    /** null on the start screen. */
    sessionId: string | null;
    onSend(text: string, attachments: OutgoingAttachment[], choice: SendChoice): Promise<string | null>;
  };
