// Records the desktop shell's native commands answer and the payloads of its events.

/** Where the bubble (or a notification) asks the main window to go. */
export type OpenTarget =
  | { kind: 'workspace' }
  | { kind: 'session'; nodeId: string | null; projectId: string; sessionId: string };

export interface UpdateProgress {
  version: string;
  phase: 'downloading' | 'downloaded' | 'installing' | 'failed';
  downloaded: number;
  total: number | null;
}

export interface UpdateInfo {
  version: string;
  notes: string;
}

export interface PendingUpdateMarker {
  version: string;
  exe: string;
  at: number;
}

export interface DebugInfo {
  version: string;
  dataDir: string;
  workspace: string;
  exePath: string;
  legacyInstalls: string[];
  pendingUpdate: PendingUpdateMarker | null;
}

/** The local node's address and keys after a reset of its data. */
export interface NodeServiceInfo {
  http: string;
  adminKey: string;
  tenantKey: string;
}

export type BubbleLayout = 'collapsed' | 'toast' | 'panel';
