export { autosaveDelay, AUTOSAVE_IDLE_MS, AUTOSAVE_MIN_GAP_MS } from './autosave';
export { downloadWorkspaceFile, type DownloadDeps, type DownloadResult } from './download';
export { fileKindOf, formatDuration, formatFileSize, isEditableImage, mediaTypeFor, MEDIA_TYPES, type FileKind } from './fileKind';
export {
  FileViewer,
  IMAGE_PREVIEW_MAX_BYTES,
  type CloseSaveFailure,
  type FileViewerProps,
  type ImageEditorHostProps,
  type TextEditorProps,
} from './FileViewer';
export { ImageViewer, type ImageViewerProps } from './ImageViewer';
export { MediaPlayer, type MediaPlayerProps } from './MediaPlayer';
export { PdfViewer, type PdfViewerProps } from './PdfViewer';
