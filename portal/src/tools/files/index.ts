export { FileTree, type FileTreeProps } from './FileTree';
export { TREE_ROW_HEIGHT } from './TreeRowView';
export { filesFromDataTransfer, hasDroppedFiles, insideDialog, INTERNAL_DRAG_TYPE, isEditableTarget } from './dom';
export {
  BadPathError,
  baseName,
  isRefusedName,
  isSameOrInside,
  joinPath,
  lastSegment,
  parentOf,
  pastedFileName,
  safeFileName,
  safeRelativePath,
  typedName,
  typedPath,
} from './names';
export { groupSearchHits, splitHitText, type HitGroup, type HitPiece, type SearchHit } from './search';
export {
  MAX_PLAN_FILES,
  MAX_UPLOAD_BYTES,
  planFromFolderInput,
  readDesktopClipboardFiles,
  readFileBase64,
  renameUploadRoots,
  checkPlanNames,
  uploadFilePlan,
  uploadRoots,
  walkDroppedEntries,
  type CheckedPlan,
  type PlanUploadResult,
  type UploadPlan,
  type UploadProgress,
} from './uploadPlan';
