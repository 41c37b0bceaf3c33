// The workspace tools' panels and tabs (files and their viewers and editors, git, terminals), as one chunk
// the console fetches when one first shows: see lazySlots.
export { FileTabSlot } from './FileTabSlot';
export { FilesPanelSlot } from './FilesPanelSlot';
export { GitPanelSlot } from './GitPanelSlot';
export { GitTabSlot } from './GitTabSlot';
export { TerminalPanelSlot } from './TerminalPanelSlot';
export { TerminalTabSlot } from './TerminalTabSlot';
export { SessionChangesPanel } from '../../../tools/git';
