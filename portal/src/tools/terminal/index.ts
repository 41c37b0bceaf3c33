// TerminalView itself is reached only through LazyTerminalView, so the emulator stays out of the main bundle.
export { LazyTerminalView } from './LazyTerminalView';
export type { TerminalViewProps } from './TerminalView';
export { TerminalsPanel, type TerminalEntry, type TerminalsPanelProps } from './TerminalsPanel';
export { TerminalHistoryDialog, type TerminalHistoryDialogProps } from './TerminalHistoryDialog';
export { initialLineEditor, lineEditorInput, promptOf, type LineEditorState } from './lineEditor';
export { reopenedTerminalName } from './terminalModel';
