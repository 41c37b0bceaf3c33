export { NoticeStack, INFO_NOTICE_MS, type NoticeStackProps } from './NoticeStack';
export { PastedFilesDialog, type PastedFilesDialogProps } from './PastedFilesDialog';
export { addNotice, chatsNeedingAttention, noticeOf, noticeText, withoutChat, type ConsoleNotice } from './notices';
export { ENTRY_TARGET, pasteDestination } from './pasteRouting';
export { readDesktopClipboardFiles, renameUploadRoots, uploadFilePlan, uploadRoots, type UploadPlan } from '../../tools/files';
export { useConsoleNotices, type ConsoleNoticesOptions, type FileHandoff } from './useConsoleNotices';
