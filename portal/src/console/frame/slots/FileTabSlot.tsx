import { FileViewer } from '../../../tools/viewers';
import type { TabSlotProps } from './slotProps';

/** A file tab: the file's viewer or editor, at the tab's line when it names one; it follows its file's renames. */
export function FileTabSlot(props: TabSlotProps) {
  return <FileViewer client={props.client} projectId={props.projectId} path={props.tab.ref} active={props.active} revealLine={props.tab.line ?? null} followsRenames />;
}
