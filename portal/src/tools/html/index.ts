export { HtmlEditor, type HtmlEditorProps } from './HtmlEditor';
export { HtmlPreview, type HtmlPreviewProps } from './HtmlPreview';
export { inlinePage, CSS_IMPORT_DEPTH, type InlinedPage } from './inliner';
export { PREVIEW_CSP, PREVIEW_SANDBOX } from './previewPolicy';
export { isHtmlFile, useHtmlPreview, type HtmlPreviewOptions, type HtmlPreviewState, type PreviewStatus } from './useHtmlPreview';
