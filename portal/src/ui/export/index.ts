export { EXPORT_FORMATS, exportReply, jpegScale, type ExportFormat, type ExportOptions, type ExportResult } from './exportReply';
export { ExportMenu, type ExportMenuProps } from './ExportMenu';
export { exportFileName, exportHtmlFileName, replyTitle } from './names';
export { DARK_PALETTE, LIGHT_PALETTE, paletteFor, prefersDark, type ExportPalette } from './palette';
export { buildExportHtml, buildWordHtml, KATEX_CSS_URL, type ExportHtmlOptions } from './templates';
