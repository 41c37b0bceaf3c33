/** The panel's one status message: a plain "ok" text or an "err" alert. */
export interface PanelStatus {
  kind: 'ok' | 'err';
  text: string;
  /** The text reports a save: it holds only until the next edit. */
  saved?: boolean;
}
