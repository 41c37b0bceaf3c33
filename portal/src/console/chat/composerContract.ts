// What the chat view gives the composer below its timeline. The plain text input (PlainComposer) fills
// this place until the rich composer takes it; both take the same properties.

import type { ContextUsage } from '../timeline/types';
import type { SteerEntry } from './stateSync';

/** A file the user sends with a message: its content as a data URL. */
export interface OutgoingAttachment {
  name: string;
  mimeType: string;
  dataUrl: string;
}

export interface ComposerProps {
  projectId: string;
  sessionId: string;
  /** A turn runs (or the chat is stopped): what is sent is queued as steering. */
  steering: boolean;
  /** The agent works or waits: the stop button is offered. */
  busy: boolean;
  /** The last turn was interrupted or failed: the continue button is offered. */
  canResume: boolean;
  /** Messages sent while the agent works, until the node's events show them taken. */
  steerQueue: readonly SteerEntry[];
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
  onUnsteer(index: number): void;
  onInterrupt(): void;
  onResume(): void;
}
