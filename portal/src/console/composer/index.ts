export { RichComposer, useChatComposer, type ComposerHost } from './Composer';
export { RichInput, type RichInputHandle, type RichInputProps } from './RichInput';
export { parseRefs, refToken, type FileRef } from './refs';
export { filesFromDataTransfer, hasDroppedFiles, normalizeFile, normalizeFiles, readAsDataUrl } from './dataTransfer';
export { safeFileName, safeRelativePath, uniqueFileName, screenshotFileName, mimeExtension, sniffImageType } from './fileNames';
export { attachFiles, attachFolder, saveUploads, UPLOADS_DIR } from './uploads';
