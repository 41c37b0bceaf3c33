// What the chat view gives the composer below its timeline. The plain text input (PlainComposer) fills
// this place until the rich composer takes it; both take the same properties.

import type { ContextUsage } from '../timeline/types';

/** A file the user sends with a message: its content as a data URL. */
export interface OutgoingAttachment {
  name: string;
  mimeType: string;
  dataUrl: string;
}

/** What the composer's bar offers for a chat status. */
export interface ComposerControls {
  /** The agent works: the running word, and the input asks for steering. */
  running: boolean;
  /** The agent waits for an approval or an answer. */
  waiting: boolean;
  /** The stop button (its hint says "stop the task" while waiting). */
  canStop: boolean;
  /** The continue button: only while the agent waits. */
  canResume: boolean;
}

/** The bar's controls for a chat status: stop while running or waiting, continue only while waiting. */
export function composerControls(status: string | null | undefined): ComposerControls {
  const running = status === 'running';
  const waiting = status === 'waiting_approval' || status === 'waiting_question';
  return { running, waiting, canStop: running || waiting, canResume: waiting };
}

export interface ComposerProps {
  projectId: string;
  sessionId: string;
  /** The chat's status as its state tells ("idle" until a state arrives). */
  status: string;
  /** The chat's permission mode as its state tells; absent or unknown counts as "auto". */
  sessionMode?: string | null;
  /** A text the composer takes as its new content whenever `id` changes. */
  seed: { id: number; text: string } | null;
  /** How full the model's context is, as the events last told. */
  contextUsage: ContextUsage | null;
  /** Pixels chosen by dragging the bar above; null for the automatic height. */
  height: number | null;
  /** The chat's provider ("" or absent: the project's own configuration) and model, as its state tells. */
  sessionProviderId?: string | null;
  sessionModel?: string | null;
  /** The node the chat runs on. */
  nodeId?: string;
  /** Changes whenever the LLM settings may have changed: the configurations are read again. */
  llmCheckKey?: unknown;
  /** Answers null when sent, else the failure text (the composer then restores what was typed). */
  onSend(text: string, attachments: OutgoingAttachment[]): Promise<string | null>;
  onInterrupt(): void;
  onResume(): void;
  /** The console's actions that slash commands and the composer's controls reach; absent ones do nothing. */
  onNewSession?(): void;
  onOpenSettings?(): void;
  onOpenLlmSettings?(): void;
  onOpenProjects?(): void;
  onOpenFile?(path: string): void;
  /** The chat's name, model or mode changed: the frame reloads its chat list. */
  onSessionChanged?(): void;
  /** The chat's stream is up; without it sending is refused with "not connected" (default true). */
  connected?: boolean;
  /** The chat holds nothing yet: its composer takes the focus once (on a wide enough window). */
  empty?: boolean;
  /** No model can answer: messages are refused, slash commands (such as "/connect") still run. */
  llmMissing?: boolean;
  /** Files pasted or dropped around the chat for this composer; attached, then reported consumed. */
  incomingFiles?: readonly File[] | null;
  onIncomingFilesConsumed?(): void;
}
